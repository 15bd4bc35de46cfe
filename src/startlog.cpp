// The start log: its two dated lines and the same-day check.
//
// Every header line and time line is 60 characters and CR LF, 62 bytes on
// disk, and each header line has an empty line before it, so going
// backwards from the end of a log tarvel wrote meets whole records: the
// day's time lines, then its header line.
#include "tarvel.h"

#include "platform/bytemask.h"

static const char HEADER_FORMAT[] =
    "~The Computer was started on %a, %b %d %Y at %I:%M:%S %p\n";
static const char TIME_FORMAT[] =
    "                                                 %I:%M:%S %p\n";

// strftime for the eight conversions of the two templates, in English
// whatever the locale, into nSize characters with the terminator.  0 when
// the line does not fit or the year does not take four digits.  By hand:
// the C library's first strftime costs a run more than the whole line.
static int Format_Line(char *pszOut, int nSize, const char *pszFormat, const struct tm *My_Time)
{
	static const char WEEKDAYS[] = "SunMonTueWedThuFriSat";
	static const char MONTHS[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
	int nOut = 0;

	if (My_Time->tm_year + 1900 < 1000 || My_Time->tm_year + 1900 > 9999 ||
	    My_Time->tm_wday < 0 || My_Time->tm_wday > 6 || My_Time->tm_mon < 0 || My_Time->tm_mon > 11)
		return 0;
	for (; *pszFormat != '\0'; pszFormat++) {
		const char *pField = NULL;
		int nField = 2, nNumber = -1;

		if (*pszFormat != '%') {
			if (nOut + 1 >= nSize)
				return 0;
			pszOut[nOut++] = *pszFormat;
			continue;
		}
		switch (*++pszFormat) {
		case 'a': pField = WEEKDAYS + 3 * My_Time->tm_wday; nField = 3; break;
		case 'b': pField = MONTHS + 3 * My_Time->tm_mon; nField = 3; break;
		case 'd': nNumber = My_Time->tm_mday; break;
		case 'Y': nNumber = My_Time->tm_year + 1900; nField = 4; break;
		case 'I': nNumber = (My_Time->tm_hour + 11) % 12 + 1; break;
		case 'M': nNumber = My_Time->tm_min; break;
		case 'S': nNumber = My_Time->tm_sec; break;
		case 'p': pField = My_Time->tm_hour < 12 ? "AM" : "PM"; break;
		default: return 0;
		}
		if (nOut + nField >= nSize)
			return 0;
		if (nNumber >= 0) {
			for (int i = nField - 1; i >= 0; i--, nNumber /= 10)
				pszOut[nOut + i] = (char)('0' + nNumber % 10);
		} else {
			for (int i = 0; i < nField; i++)
				pszOut[nOut + i] = pField[i];
		}
		nOut += nField;
	}
	pszOut[nOut] = '\0';
	return nOut;
}

int Header_Line(char *Write_Buffer1, const struct tm *My_Time)
{
	return Format_Line(Write_Buffer1, LINE_ROOM, HEADER_FORMAT, My_Time);
}

int Time_Line(char *Write_Buffer1, const struct tm *My_Time)
{
	return Format_Line(Write_Buffer1, LINE_ROOM, TIME_FORMAT, My_Time);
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

// Records without a tag stepped over one by one from the end, as the time
// lines of a day are, before the search goes by the tags.
static const int NEAR_RECORDS = 8;

// What a line read from the record at pRecord holds: 1 a tag, 0 no tag
// though the record has one, -1 no tag anywhere in the record.  A read
// stops after a line end and at a Ctrl-Z; a NUL ends the text LookForTag
// sees; and a read takes RECORD_SIZE - 1 characters at most, CR not
// counted, so the record's last byte is read only behind a CR.
//
// The record's bytes are tested sixteen at a time, into words with a bit
// for each byte: the tags, and the bytes where a line stops or its text
// ends, tags among them.
static int Record_Tag(const unsigned char *pRecord)
{
	static const unsigned char TAGS[] = {TAG};
	static const unsigned char STOPS[] = {TAG, '\n', CTRL_Z, '\0'};
	static const unsigned char CR[] = {'\r'};
	const uint64_t RECORD = ((uint64_t)1 << RECORD_SIZE) - 1;
	uint64_t nTags = 0, nStops = 0, nCRs = 0, nFirst;
	int i;

	for (i = 0; i < RECORD_SIZE; i += MASK_BYTES) {
		nTags |= (uint64_t)Byte_Mask(pRecord + i, TAGS, 1) << i;
		nStops |= (uint64_t)Byte_Mask(pRecord + i, STOPS, 4) << i;
	}
	if ((nTags &= RECORD) == 0)
		return -1;
	nFirst = nStops & -nStops;	// the bit of the first stop
	if ((nTags & nFirst) == 0)
		return 0;
	if (nFirst < (uint64_t)1 << (RECORD_SIZE - 1))
		return 1;
	for (i = 0; i < RECORD_SIZE; i += MASK_BYTES)
		nCRs |= (uint64_t)Byte_Mask(pRecord + i, CR, 1) << i;
	return (nCRs & (nFirst - 1)) != 0;
}

// 1 when the log's last header line is today's, 0 when it is another
// day's, -1 when no header line is found.  Reads only; leaves the stream
// at the end of the log when a header line was found.
//
// Records are examined backwards from the end, 62 bytes apart, until a
// line read from one holds the tag.  A line can hold a tag only if its
// record has one, so the search goes by memrchr from a record without a
// tag straight to the record of the next tag down: it reads every byte
// of the log at most once.
int Check(Dos_File *File, const char *Write_Buffer1, char *Read_Buffer)
{
	int64_t nLength = File_Length(File);
	int64_t nRecord = nLength - RECORD_SIZE;
	int64_t nLow, nTag;
	int nNear = 0;
	const unsigned char *pRecord;

	// A log shorter than the shortest record with a header is none.
	if (Dos_Read(File, Read_Buffer, MIN_CONTENT) < MIN_CONTENT) {
		Dos_Rewind(File);
		return -1;
	}
	while (nRecord >= 0) {
		if ((pRecord = Dos_Span(File, nRecord, RECORD_SIZE, &nLow)) == NULL)
			return -1;
		// The day's header is a few records up in a log tarvel wrote:
		// the first records are simply stepped over.
		while ((nTag = Record_Tag(pRecord)) <= 0 && nRecord >= nLow + RECORD_SIZE) {
			if (nTag < 0 && nNear++ >= NEAR_RECORDS)
				break;
			nRecord -= RECORD_SIZE;
			pRecord -= RECORD_SIZE;
		}
		if (nTag > 0) {
			Dos_Seek(File, nRecord, SEEK_SET);
			Dos_Gets(File, Read_Buffer, RECORD_SIZE);
			Dos_Seek(File, 0, SEEK_END);
			return Same_Day(Read_Buffer, Write_Buffer1);
		}
		if (nTag == 0 || nNear <= NEAR_RECORDS) {
			nRecord -= RECORD_SIZE;
			continue;
		}
		// No tag in this record: on to the record of the next tag down.
		if ((nTag = Dos_Find_Back(File, 0, nRecord, TAG)) < 0)
			return -1;
		nRecord -= (nRecord - nTag + RECORD_SIZE - 1) / RECORD_SIZE * RECORD_SIZE;
	}
	return -1;
}
