// tarvel: run once at every start of the computer.  Appends the date and
// time to StartLog.txt in the current folder: a header line for the first
// start of a day, an indented time line for each further start that day.
#include "tarvel.h"

#include <string.h>

int main(int argc, char *argv[])
{
	static Dos_File File;
	static char Write_Buffer1[LINE_BUFFER];
	static char Read_Buffer[LINE_BUFFER];
	struct tm My_Time;
	struct tm *pTime;
	time_t nTime;
	int nOpen, nValue, nCheck;
	int64_t nFile_Length;

	memset(Read_Buffer, 0, sizeof Read_Buffer);
	memset(&My_Time, 0, sizeof My_Time);
	nTime = time(NULL);
	if ((pTime = localtime(&nTime)) != NULL)
		My_Time = *pTime;

	nOpen = Dos_Open(&File, LOG_NAME);
	FlagCheck(argc, argv);
	if (nOpen != 0) {
		Console_Write("Error opening file");
		return 1;
	}

	Header_Line(Write_Buffer1, &My_Time);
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
