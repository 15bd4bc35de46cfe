// The start log: its two dated lines and the same-day check.
//
// Every header line and time line is 60 characters and CR LF, 62 bytes on
// disk, and each header line has an empty line before it, so going
// backwards from the end of a log tarvel wrote meets whole records: the
// day's time lines, then its header line.
#include "tarvel.h"

#include <string.h>

#include "platform/bytemask.h"

static constexpr char HEADER_FORMAT[] =
    "~The Computer was started on %a, %b %d %Y at %I:%M:%S %p\n";
static constexpr char TIME_FORMAT[] =
    "                                                 %I:%M:%S %p\n";

// A line as the compiler lays it out from its format: the format's text
// with a place kept for each conversion, and where each goes.  A run then
// copies the text and fills in the places, in English whatever the
// locale.  By hand: the C library's first strftime costs a run more than
// the whole line.
const int MAX_FIELDS = 8;

struct Line_Layout {
	char Text[RECORD_SIZE];		// the line and its terminator
	int nLength;
	int nFields;
	char Conversion[MAX_FIELDS];
	int At[MAX_FIELDS];
};

// The width of a conversion's text, 0 for one tarvel does not know.
constexpr int Field_Width(char cConversion)
{
	switch (cConversion) {
	case 'a': case 'b': return 3;
	case 'Y': return 4;
	case 'd': case 'I': case 'M': case 'S': case 'p': return 2;
	default: return 0;
	}
}

constexpr Line_Layout Lay_Out(const char *pszFormat)
{
	Line_Layout Layout{};
	int nOut = 0;

	for (; *pszFormat != '\0'; pszFormat++) {
		if (*pszFormat != '%') {
			Layout.Text[nOut++] = *pszFormat;
			continue;
		}
		Layout.Conversion[Layout.nFields] = *++pszFormat;
		Layout.At[Layout.nFields++] = nOut;
		for (int i = 0; i < Field_Width(*pszFormat); i++)
			Layout.Text[nOut++] = ' ';
	}
	Layout.Text[nOut] = '\0';
	Layout.nLength = nOut;
	return Layout;
}

static constexpr Line_Layout HEADER = Lay_Out(HEADER_FORMAT);
static constexpr Line_Layout TIME = Lay_Out(TIME_FORMAT);
static_assert(HEADER.nLength == RECORD_SIZE - 1 && TIME.nLength == RECORD_SIZE - 1,
    "each dated line fills a record");

// The number as nWidth digits at pszOut.
static void Put_Number(char *pszOut, int nWidth, int nNumber)
{
	for (int i = nWidth - 1; i >= 0; i--, nNumber /= 10)
		pszOut[i] = (char)('0' + nNumber % 10);
}

// The line into pszOut, which holds LINE_BUFFER characters.  0 when the
// year does not take four digits.
static int Format_Line(char *pszOut, const Line_Layout *Layout, const struct tm *My_Time)
{
	static const char WEEKDAYS[] = "SunMonTueWedThuFriSat";
	static const char MONTHS[] = "JanFebMarAprMayJunJulAugSepOctNovDec";

	if (My_Time->tm_year + 1900 < 1000 || My_Time->tm_year + 1900 > 9999 ||
	    My_Time->tm_wday < 0 || My_Time->tm_wday > 6 || My_Time->tm_mon < 0 || My_Time->tm_mon > 11)
		return 0;
	memcpy(pszOut, Layout->Text, sizeof Layout->Text);
	for (int i = 0; i < Layout->nFields; i++) {
		char *pField = pszOut + Layout->At[i];

		switch (Layout->Conversion[i]) {
		case 'a': memcpy(pField, WEEKDAYS + 3 * My_Time->tm_wday, 3); break;
		case 'b': memcpy(pField, MONTHS + 3 * My_Time->tm_mon, 3); break;
		case 'd': Put_Number(pField, 2, My_Time->tm_mday); break;
		case 'Y': Put_Number(pField, 4, My_Time->tm_year + 1900); break;
		case 'I': Put_Number(pField, 2, (My_Time->tm_hour + 11) % 12 + 1); break;
		case 'M': Put_Number(pField, 2, My_Time->tm_min); break;
		case 'S': Put_Number(pField, 2, My_Time->tm_sec); break;
		case 'p': memcpy(pField, My_Time->tm_hour < 12 ? "AM" : "PM", 2); break;
		}
	}
	return Layout->nLength;
}

int Header_Line(char *Write_Buffer1, const struct tm *My_Time)
{
	return Format_Line(Write_Buffer1, &HEADER, My_Time);
}

int Time_Line(char *Write_Buffer1, const struct tm *My_Time)
{
	return Format_Line(Write_Buffer1, &TIME, My_Time);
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
// The record's bytes are tested all at once, into words with a bit for
// each byte: the tags, the bytes where a line stops or its text ends
// (tags among them), and the CRs.  Record_Tag_Avx2 is the same test 32
// bytes at a time.
static const unsigned char TAGS[] = {TAG};
static const unsigned char STOPS[] = {TAG, '\n', CTRL_Z, '\0'};
static const unsigned char CR[] = {'\r'};
static const uint64_t RECORD = ((uint64_t)1 << RECORD_SIZE) - 1;
static_assert(RECORD_SIZE <= WIDE_MASK_BYTES && WIDE_MASK_BYTES <= RECORD_SIZE + SPAN_AHEAD,
    "a record is tested in one word, read within its span");

// The test's answer from the three words.
static int Verdict(uint64_t nTags, uint64_t nStops, uint64_t nCRs)
{
	uint64_t nFirst = nStops & -nStops;	// the bit of the first stop

	if ((nTags & RECORD) == 0)
		return -1;
	if ((nTags & nFirst) == 0)
		return 0;
	return nFirst < (uint64_t)1 << (RECORD_SIZE - 1) || (nCRs & (nFirst - 1)) != 0;
}

static uint64_t Record_Mask(const unsigned char *pRecord, const unsigned char *pSet, int nSet)
{
	uint64_t nMask = 0;
	int i;

	for (i = 0; i < WIDE_MASK_BYTES; i += MASK_BYTES)
		nMask |= (uint64_t)Byte_Mask(pRecord + i, pSet, nSet) << i;
	return nMask;
}

// Most records hold no tag: the rest of the test is for those that do.
int Record_Tag(const unsigned char *pRecord)
{
	uint64_t nTags = Record_Mask(pRecord, TAGS, 1);

	if ((nTags & RECORD) == 0)
		return -1;
	return Verdict(nTags, Record_Mask(pRecord, STOPS, 4), Record_Mask(pRecord, CR, 1));
}

#if defined(TARVEL_AVX2)
__attribute__((target("avx2")))
int Record_Tag_Avx2(const unsigned char *pRecord)
{
	uint64_t nTags = Wide_Byte_Mask_Avx2(pRecord, TAGS, 1);

	if ((nTags & RECORD) == 0)
		return -1;
	return Verdict(nTags, Wide_Byte_Mask_Avx2(pRecord, STOPS, 4), Wide_Byte_Mask_Avx2(pRecord, CR, 1));
}
#endif

// Steps down from the record at pRecord, over at most nBelow records,
// while a line read from each misses the tag: over the records with a
// tag, and over NEAR_RECORDS without one in all.  Gives how many records
// it stepped over, and in *pnTag what the last one tested holds.
template <int (*Test)(const unsigned char *)>
static int Step_Records(const unsigned char *pRecord, int nBelow, int *pnNear, int64_t *pnTag)
{
	int nStep = 0;

	while ((*pnTag = Test(pRecord - nStep * RECORD_SIZE)) <= 0 && nStep < nBelow &&
	    (*pnTag == 0 || (*pnNear)++ < NEAR_RECORDS))
		nStep++;
	return nStep;
}

// The steps with each test made in line, the AVX2 one built for AVX2.
__attribute__((flatten))
static int Step_Records_Plain(const unsigned char *pRecord, int nBelow, int *pnNear, int64_t *pnTag)
{
	return Step_Records<Record_Tag>(pRecord, nBelow, pnNear, pnTag);
}

#if defined(TARVEL_AVX2)
__attribute__((target("avx2"), flatten))
static int Step_Records_Avx2(const unsigned char *pRecord, int nBelow, int *pnNear, int64_t *pnTag)
{
	return Step_Records<Record_Tag_Avx2>(pRecord, nBelow, pnNear, pnTag);
}
#endif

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
	int nNear = 0, nStep;
	const unsigned char *pRecord;
	int (*Step_Down)(const unsigned char *, int, int *, int64_t *) = Step_Records_Plain;
#if defined(TARVEL_AVX2)
	int nLong = 0;
#endif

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
		nStep = Step_Down(pRecord, (int)((nRecord - nLow) / RECORD_SIZE), &nNear, &nTag);
		nRecord -= nStep * RECORD_SIZE;
		if (nTag > 0) {
			Dos_Seek(File, nRecord, SEEK_SET);
			Dos_Gets(File, Read_Buffer, RECORD_SIZE);
			Dos_Seek(File, 0, SEEK_END);
			return Same_Day(Read_Buffer, Write_Buffer1);
		}
#if defined(TARVEL_AVX2)
		// Not among the last records: a long search, worth asking the
		// processor (a cost in a virtual machine) for its widest test.
		if (!nLong) {
			nLong = 1;
			if (Has_Avx2())
				Step_Down = Step_Records_Avx2;
		}
#endif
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
