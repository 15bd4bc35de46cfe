// The run sequence: take the time, open the log, handle the switches,
// decide which line the day needs, append it, close the log.
#include "tarvel.h"

#include <string.h>

int Run(time_t nTime, int argc, char *argv[])
{
	static Dos_File File;
	static char Write_Buffer1[LINE_BUFFER];
	static char Read_Buffer[LINE_BUFFER];
	struct tm My_Time;
	struct tm *pTime;
	int nOpen, nValue, nCheck;
	int64_t nFile_Length;

	memset(Read_Buffer, 0, sizeof Read_Buffer);
	memset(&My_Time, 0, sizeof My_Time);
	if ((pTime = localtime(&nTime)) != NULL)
		My_Time = *pTime;

	nOpen = Dos_Open(&File, LOG_NAME);
	FlagCheck(argc, argv);
	if (nOpen != 0) {
		Console_Write("Error opening file");
		return 1;
	}

	// A time the C library cannot convert, or one whose year does not
	// take four digits, would make a line of another width.
	if (pTime == NULL || Header_Line(Write_Buffer1, &My_Time) != RECORD_SIZE - 1) {
		Console_Write("Error reading the clock");
		return 1;
	}
	// Taken after the switches, so the command /h starts never waits for
	// it.  A run that cannot have it in time logs its start all the same.
	Dos_Lock(&File);
	nValue = Check(&File, Write_Buffer1, Read_Buffer);
	if (nValue > 0) {
		Time_Line(Write_Buffer1, &My_Time);
		Dos_Puts(&File, Write_Buffer1);
	} else {
		Dos_Seek(&File, 0, SEEK_END);
		nFile_Length = Dos_Tell(&File);
		if (nFile_Length != 0)
			Dos_Puts(&File, "\n");
		Dos_Puts(&File, Write_Buffer1);
	}

	nCheck = Dos_Close(&File);
	if (nCheck != 0) {
		Console_Write("Error Closing file");
		return 1;
	}
	return 0;
}
