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

// The record counter, from nFlag on, of the next record whose line can
// hold a tag, or 0 when none is left.  A line read from a record stops
// after its line end, so it can hold the tag at *pnTag only if the record
// starts at or before the tag and no line end lies between the two.  No
// line end lies in [*pnClear, *pnTag); tags behind *pnTag have been dealt
// with.
static int64_t Next_Record(Dos_File *File, int64_t nLength, int64_t nFlag,
    int64_t *pnTag, int64_t *pnClear)
{
	for (;;) {
		int64_t nRecord = nLength - nFlag * RECORD_SIZE;
		int64_t nBreak;

		if (nRecord < 0 || *pnTag < 0)
			return 0;
		if (nRecord > *pnTag) {		// on to the first record at or before it
			nFlag = (nLength - *pnTag + RECORD_SIZE - 1) / RECORD_SIZE;
			continue;
		}
		if (nRecord >= *pnClear)
			return nFlag;
		nBreak = Dos_Find_Back(File, *pnClear, nRecord, '\n');
		if (nBreak < 0) {
			*pnClear = nRecord;
			return nFlag;
		}
		// This record's line ends before the tag: follow the one before.
		*pnTag = *pnClear = Dos_Find_Back(File, nBreak, 0, TAG);
	}
}

// 1 when the log's last header line is today's, 0 when it is another
// day's, -1 when no header line is found.  Reads only; leaves the stream
// at the end of the log when a header line was found.
//
// Records are examined backwards from the end, 62 bytes apart, until a
// line read from one holds the tag; records whose line cannot hold one
// are passed over unread.
int Check(Dos_File *File, const char *Write_Buffer1, char *Read_Buffer)
{
	int64_t nLength = File_Length(File);
	int64_t nTag, nClear, nFlag;

	if (Dos_Read(File, Read_Buffer, MIN_CONTENT) < MIN_CONTENT) {
		Dos_Rewind(File);
		return -1;
	}
	nTag = nClear = Dos_Find_Back(File, nLength, 0, TAG);
	for (nFlag = 1; (nFlag = Next_Record(File, nLength, nFlag, &nTag, &nClear)) > 0; nFlag++) {
		Dos_Seek(File, -nFlag * RECORD_SIZE, SEEK_END);
		if (Dos_Gets(File, Read_Buffer, RECORD_SIZE) == 0 ||
		    !LookForTag(Read_Buffer, TAG))
			continue;
		Dos_Seek(File, 0, SEEK_END);
		return Same_Day(Read_Buffer, Write_Buffer1);
	}
	return -1;
}
