// The start log: its two dated lines and the same-day check.
//
// Every header line and time line is 60 characters and CR LF, 62 bytes on
// disk, and each header line has an empty line before it, so going
// backwards from the end of a log tarvel wrote meets whole records: the
// day's time lines, then its header line.
#include "tarvel.h"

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
	for (; *Read_Buffer != '\0'; Read_Buffer++)
		if (*Read_Buffer == cFlag)
			return 1;
	return 0;
}

// 1 when the first DAY_KEY characters agree, as far as both texts go.
// By hand: a run calls each C library function once, and a first call
// costs more than this loop.
static int Same_Day(const char *Read_Buffer, const char *Write_Buffer1)
{
	int i;

	for (i = 0; i < DAY_KEY; i++) {
		if (Read_Buffer[i] != Write_Buffer1[i])
			return 0;
		if (Read_Buffer[i] == '\0')
			break;
	}
	return 1;
}

// 1 when a line read from the first of the nCount bytes at pBytes holds
// the tag that the last of them is.  A read stops after a line end and at
// a Ctrl-Z; a NUL ends the text that LookForTag sees; and a read takes at
// most RECORD_SIZE - 1 characters, CR not counted.
static int Reaches_Tag(const char *pBytes, int nCount)
{
	int nChars = 0;
	int i;

	for (i = 0; i < nCount; i++) {
		char c = pBytes[i];

		if (c == '\r')
			continue;
		if (++nChars >= RECORD_SIZE)
			return 0;
		if (c == TAG)
			return 1;
		if (c == '\n' || c == '\0' || c == CTRL_Z)
			return 0;
	}
	return 0;
}

// 1 when the log's last header line is today's, 0 when it is another
// day's, -1 when no header line is found.  Reads only; leaves the stream
// at the end of the log when a header line was found.
//
// The verdict is the one of examining records backwards from the end,
// 62 bytes apart, until a line read from one holds the tag.  A line from
// a record can hold a tag only if the record starts within a record's
// length before it, so each tag, last first, is tried against the one
// record that starts at or within 61 bytes before it: the search reads
// every byte of the log at most once.
int Check(Dos_File *File, const char *Write_Buffer1, char *Read_Buffer)
{
	int64_t nLength = File_Length(File);
	int64_t nTag, nFlag, nRecord;

	// A log shorter than the shortest record with a header is none.
	if (Dos_Read(File, Read_Buffer, MIN_CONTENT) < MIN_CONTENT) {
		Dos_Rewind(File);
		return -1;
	}
	for (nTag = Dos_Find_Back(File, 0, nLength, TAG); nTag >= 0;
	    nTag = Dos_Find_Back(File, 0, nRecord, TAG)) {
		int nCount;

		nFlag = (nLength - nTag + RECORD_SIZE - 1) / RECORD_SIZE;
		nRecord = nLength - nFlag * RECORD_SIZE;
		if (nRecord < 0)
			return -1;
		nCount = (int)(nTag - nRecord + 1);
		if (Dos_Peek(File, nRecord, Read_Buffer, nCount) != nCount ||
		    !Reaches_Tag(Read_Buffer, nCount))
			continue;
		Dos_Seek(File, -nFlag * RECORD_SIZE, SEEK_END);
		Dos_Gets(File, Read_Buffer, RECORD_SIZE);
		Dos_Seek(File, 0, SEEK_END);
		return Same_Day(Read_Buffer, Write_Buffer1);
	}
	return -1;
}
