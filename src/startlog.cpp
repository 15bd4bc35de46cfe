// The start log: its two dated lines and the same-day check.
//
// Every header line and time line is 60 characters and CR LF, 62 bytes on
// disk, and each header line has an empty line before it, so going
// backwards from the end of a log tarvel wrote meets whole records: the
// day's time lines, then its header line.
#include "tarvel.h"

#include <string.h>

static const char HEADER_FORMAT[] =
    "~The Computer was started on %a, %b %d %Y at %I:%M:%S %p\n";
static const char TIME_FORMAT[] =
    "                                                 %I:%M:%S %p\n";

int Header_Line(char *Write_Buffer1, const struct tm *My_Time)
{
	return (int)strftime(Write_Buffer1, LINE_ROOM, HEADER_FORMAT, My_Time);
}

int Time_Line(char *Write_Buffer1, const struct tm *My_Time)
{
	return (int)strftime(Write_Buffer1, LINE_ROOM, TIME_FORMAT, My_Time);
}

int64_t File_Length(Dos_File *File)
{
	int64_t nLength;

	Dos_Seek(File, 0, SEEK_END);
	nLength = Dos_Tell(File);
	Dos_Rewind(File);
	return nLength;
}

int LookForTag(const char *Read_Buffer, char cFlag)
{
	return strchr(Read_Buffer, cFlag) != NULL;
}

// 1 when the log's last header line is today's, 0 when it is another
// day's, -1 when no header line is found.  Reads only; leaves the stream
// at the end of the log when a header line was found.
int Check(Dos_File *File, const char *Write_Buffer1, char *Read_Buffer)
{
	int64_t nLength = File_Length(File);
	int64_t nFlag;

	if (Dos_Read(File, Read_Buffer, MIN_CONTENT) < MIN_CONTENT) {
		Dos_Rewind(File);
		return -1;
	}
	for (nFlag = 1; nFlag * RECORD_SIZE <= nLength; nFlag++) {
		Dos_Seek(File, -nFlag * RECORD_SIZE, SEEK_END);
		if (Dos_Gets(File, Read_Buffer, RECORD_SIZE) == 0 ||
		    !LookForTag(Read_Buffer, TAG))
			continue;
		Dos_Seek(File, 0, SEEK_END);
		return strncmp(Read_Buffer, Write_Buffer1, DAY_KEY) == 0;
	}
	return -1;
}
