// The start log: its two dated lines and the same-day check.
//
// Every header line and time line is 60 characters and CR LF, 62 bytes on
// disk, and each header line has an empty line before it, so going
// backwards from the end of a log tarvel wrote meets whole records: the
// day's time lines, then its header line.
#include "tarvel.h"

#include <string.h>

#include "logline.h"

// The number as nWidth digits at pszOut.
static void Put_Number(char *pszOut, int nWidth, int nNumber)
{
	for (int i = nWidth - 1; i >= 0; i--, nNumber /= 10)
		pszOut[i] = (char)('0' + nNumber % 10);
}

// The line into pszOut, which holds LINE_BUFFER characters: the text its
// layout holds, the run's fields filled in, in English whatever the
// locale.  0 when the year does not take four digits.  By hand: the C
// library's first strftime costs a run more than the whole line.
static int Format_Line(char *pszOut, const Line_Layout *Layout, const struct tm *My_Time)
{
	if (My_Time->tm_year + 1900 < 1000 || My_Time->tm_year + 1900 > 9999 ||
	    My_Time->tm_wday < 0 || My_Time->tm_wday > 6 || My_Time->tm_mon < 0 || My_Time->tm_mon > 11)
		return 0;
	memcpy(pszOut, Layout->Text, sizeof Layout->Text);
	for (int i = 0; i < Layout->nFields; i++) {
		char *pField = pszOut + Layout->At[i];

		switch (Layout->Conversion[i]) {
		case 'a': memcpy(pField, WEEKDAY_NAMES + NAME_WIDTH * My_Time->tm_wday, NAME_WIDTH); break;
		case 'b': memcpy(pField, MONTH_NAMES + NAME_WIDTH * My_Time->tm_mon, NAME_WIDTH); break;
		case 'd': Put_Number(pField, 2, My_Time->tm_mday); break;
		case 'Y': Put_Number(pField, 4, My_Time->tm_year + 1900); break;
		case 'I': Put_Number(pField, 2, (My_Time->tm_hour + 11) % 12 + 1); break;
		case 'M': Put_Number(pField, 2, My_Time->tm_min); break;
		case 'S': Put_Number(pField, 2, My_Time->tm_sec); break;
		case 'p': memcpy(pField, HALF_DAY_NAMES + HALF_DAY_WIDTH * (My_Time->tm_hour >= 12), HALF_DAY_WIDTH); break;
		}
	}
	return Layout->nLength;
}

int Header_Line(char *Write_Buffer1, const struct tm *My_Time)
{
	return Format_Line(Write_Buffer1, &HEADER_LAYOUT, My_Time);
}

int Time_Line(char *Write_Buffer1, const struct tm *My_Time)
{
	return Format_Line(Write_Buffer1, &TIME_LAYOUT, My_Time);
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

// What a line read from the record at pRecord holds: 1 the tag, 0 no tag
// though the record has one, -1 no tag anywhere in the record.  A read
// stops after a line end and at a Ctrl-Z, a NUL ends the text LookForTag
// sees, and a read takes RECORD_SIZE - 1 characters, CR not counted: the
// record's last byte is read only behind a CR.  Nothing behind the
// record counts: a line that ran on into the record above would have
// shown its tag there first.
int Record_Tag(const unsigned char *pRecord)
{
	static const char STOPS[] = {TAG, '\n', CTRL_Z, '\0'};
	const char *pszRecord = (const char *)pRecord;
	size_t nStop;

	if (memchr(pRecord, TAG, RECORD_SIZE) == NULL)
		return -1;
	nStop = strcspn(pszRecord, STOPS);  // within the record: it has a tag
	if (pszRecord[nStop] != TAG)
		return 0;
	return nStop < RECORD_SIZE - 1 || memchr(pRecord, '\r', nStop) != NULL;
}

// 1 when the log's last header line is today's, 0 when it is another
// day's, -1 when no header line is found.  Reads only; leaves the stream
// at the end of the log when a header line was found.
//
// Records are examined backwards from the end, 62 bytes apart, until a
// line read from one holds the tag.  Only a record with a tag can give
// such a line, so from a record without one the search goes by memrchr
// straight to the next record down that has one: every byte of the log
// is searched about once.
int Check(Dos_File *File, const char *Write_Buffer1, char *Read_Buffer)
{
	int64_t nLength = File_Length(File);
	int64_t nRecord = nLength - RECORD_SIZE;
	int64_t nTag;
	const unsigned char *pRecord;
	int nFound;

	// A log shorter than the shortest record with a header is none.
	if (Dos_Read(File, Read_Buffer, MIN_CONTENT) < MIN_CONTENT) {
		Dos_Rewind(File);
		return -1;
	}
	while (nRecord >= 0) {
		if ((pRecord = Dos_Span(File, nRecord, RECORD_SIZE)) == NULL)
			return -1;
		if ((nFound = Record_Tag(pRecord)) < 0) {
			if ((nTag = Dos_Find_Back(File, 0, nRecord, TAG)) < 0)
				return -1;
			nRecord -= (nRecord - nTag + RECORD_SIZE - 1) / RECORD_SIZE * RECORD_SIZE;
			continue;
		}
		if (nFound > 0) {
			Dos_Seek(File, nRecord, SEEK_SET);
			Dos_Gets(File, Read_Buffer, RECORD_SIZE);
			if (LookForTag(Read_Buffer, TAG)) {
				Dos_Seek(File, 0, SEEK_END);
				return Same_Day(Read_Buffer, Write_Buffer1);
			}
		}
		nRecord -= RECORD_SIZE;
	}
	return -1;
}
