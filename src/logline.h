// The start log: its name and the names beside it on a share, its two
// dated lines' formats, the columns that follow from them, and the names
// of days and months.  tarvel writes its lines from here and startlog and
// copylog read them by it, so the programs cannot drift apart.
//
// Only constexpr arrays and integers: the DOS build has no C++ library.
#ifndef TARVEL_LOGLINE_H
#define TARVEL_LOGLINE_H

// The log, in the current folder, and its name in a machine's folder on a
// share.
constexpr char LOG_NAME[] = "StartLog.txt";

// Beside the log in a machine's folder: the old copies the log did not
// begin with, kept in EARLIER_FOLDER as SET_ASIDE_HEAD, 12 hex digits and
// SET_ASIDE_TAIL, MOST_SET_ASIDE at most; and the copy's temporary files,
// SET_ASIDE_HEAD, 12 hex digits and TEMPORARY_TAIL, or OLD_TEMPORARY of
// older copies.  None is the log's name in any case.
constexpr char EARLIER_FOLDER[] = "earlier";
constexpr char SET_ASIDE_HEAD[] = "StartLog-";
constexpr char SET_ASIDE_TAIL[] = ".txt";
constexpr int MOST_SET_ASIDE = 16;
constexpr char TEMPORARY_TAIL[] = ".tmp";
constexpr char OLD_TEMPORARY[] = "StartLog.tmp";

constexpr int RECORD_SIZE = 62;  // a dated line on disk: 60 characters, CR LF
constexpr int LINE_LENGTH = RECORD_SIZE - 2;
constexpr char TAG = '~';  // first character of every header line

constexpr char HEADER_FORMAT[] =
    "~The Computer was started on %a, %b %d %Y at %I:%M:%S %p\n";
constexpr char TIME_FORMAT[] =
    "                                                 %I:%M:%S %p\n";

// %a, %b and %p, in English whatever the locale.
constexpr char WEEKDAY_NAMES[] = "SunMonTueWedThuFriSat";  // from Sunday
constexpr char MONTH_NAMES[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
constexpr int NAME_WIDTH = 3;
constexpr char HALF_DAY_NAMES[] = "AMPM";  // hours 0-11, 12-23
constexpr int HALF_DAY_WIDTH = 2;

// The width of a conversion's text, 0 for one the log does not use.
constexpr int Field_Width(char cConversion)
{
	switch (cConversion) {
	case 'a':
	case 'b': return NAME_WIDTH;
	case 'Y': return 4;
	case 'p': return HALF_DAY_WIDTH;
	case 'd':
	case 'I':
	case 'M':
	case 'S': return 2;
	default: return 0;
	}
}

// A line as the compiler lays it out from its format: the format's text
// with a space kept for each character of a conversion, and where each
// conversion goes.
constexpr int MAX_FIELDS = 8;

struct Line_Layout {
	char Text[RECORD_SIZE];  // the line, its "\n" and a terminator
	int nLength;
	int nFields;
	char Conversion[MAX_FIELDS];
	int At[MAX_FIELDS];
};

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

// The column of a conversion in a layout, -1 when it has none.
constexpr int Column(const Line_Layout &Layout, char cConversion)
{
	for (int i = 0; i < Layout.nFields; i++)
		if (Layout.Conversion[i] == cConversion)
			return Layout.At[i];
	return -1;
}

constexpr Line_Layout HEADER_LAYOUT = Lay_Out(HEADER_FORMAT);
constexpr Line_Layout TIME_LAYOUT = Lay_Out(TIME_FORMAT);
static_assert(HEADER_LAYOUT.nLength == LINE_LENGTH + 1 && TIME_LAYOUT.nLength == LINE_LENGTH + 1,
    "each dated line fills a record");

// Where the time stands: the same columns in both lines.
constexpr int TIME_COLUMN = Column(HEADER_LAYOUT, 'I');
static_assert(TIME_COLUMN == Column(TIME_LAYOUT, 'I'), "the times of a day form a column");

// A header line's first characters up to the year: a run's same-day key.
constexpr int DAY_KEY = Column(HEADER_LAYOUT, 'Y') + Field_Width('Y');

#endif
