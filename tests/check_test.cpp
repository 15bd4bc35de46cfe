// The same-day check over fixture logs.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string.h>

#include "helpers.h"
#include "hostile_logs.h"
#include "plain_check.h"
#include "tarvel.h"

namespace {

const struct tm TODAY = At(2026, 12, 22, 9, 15, 0);
const struct tm EARLIER = At(2026, 12, 22, 7, 2, 41);
const struct tm YESTERDAY = At(2026, 12, 21, 23, 40, 3);
const struct tm SIX_YEARS_AGO = At(2020, 12, 22, 7, 2, 41);	// also a Tuesday

std::string Day(const struct tm &header, int nTimeLines)
{
	std::string day = HeaderOnDisk(header);
	for (int i = 0; i < nTimeLines; i++)
		day += TimeOnDisk(header);
	return day;
}

// A foreign line of 60 characters and CR LF, the size of a record.
std::string Line(const std::string &text)
{
	return text + std::string(60 - text.size(), '.') + "\r\n";
}

struct LogCase {
	const char *name;
	std::string log;
	int verdict;
};

TEST(Check, VerdictsOverFixtureLogs)
{
	const std::string foreign62 = Line("foreign");
	const LogCase cases[] = {
		{"empty", "", -1},
		{"short foreign text", "notes\r\n", -1},
		{"48 characters, CRs not counted", std::string(48, 'a') + "\r\r\r", -1},
		{"one header line for today", Day(EARLIER, 0), 1},
		{"today with three time lines", Day(YESTERDAY, 1) + SEPARATOR + Day(EARLIER, 3), 1},
		{"yesterday", Day(YESTERDAY, 2), 0},
		{"yesterday after today's date in an older year", Day(SIX_YEARS_AGO, 0) + SEPARATOR + Day(YESTERDAY, 0), 0},
		// The day is told by the year as well as the date.
		{"the same day another year", Day(SIX_YEARS_AGO, 1), 0},
		{"50 bytes with a tag", "~" + std::string(47, 'a') + "\r\n", -1},
		{"61 bytes with a tag", "~" + std::string(58, 'a') + "\r\n", -1},
		{"62 bytes of foreign text", foreign62, -1},
		{"foreign text without a tag", foreign62 + foreign62 + foreign62 + "tail", -1},
		{"a Ctrl-Z among the first 49 characters", "start\x1a\r\n" + Day(EARLIER, 1), -1},
		{"a Ctrl-Z behind the first 49 characters", Day(EARLIER, 0) + "\x1a", -1},
		{"a hand-edited last line", Day(EARLIER, 2) + "hand note\r\n", -1},
		{"a tag inside foreign text", foreign62 + Line("some notes ~ and more"), 0},
		{"today's header after foreign text", foreign62 + SEPARATOR + Day(EARLIER, 1), 1},
		{"a NUL before the tag hides it", Line("") + Line(std::string("ab\0~", 4)), -1},
	};
	static Dos_File File;
	char Write_Buffer1[LINE_BUFFER] = {};
	Header_Line(Write_Buffer1, &TODAY);

	for (const LogCase &c : cases) {
		SCOPED_TRACE(c.name);
		TempDir dir;
		WriteFile(dir.file("log"), c.log);
		char Read_Buffer[LINE_BUFFER] = {};
		ASSERT_EQ(Dos_Open(&File, dir.file("log").c_str()), 0);
		EXPECT_EQ(Check(&File, Write_Buffer1, Read_Buffer), c.verdict);
		if (c.verdict >= 0) {
			EXPECT_EQ(Dos_Tell(&File), (int64_t)c.log.size());
		}
		EXPECT_EQ(Dos_Close(&File), 0);
		EXPECT_EQ(ReadFile(dir.file("log")), c.log);	// only read
	}
}

}  // namespace

namespace {

// Logs made of the pieces a log can hold, good and bad, in random order.
std::string RandomLog(std::mt19937 &random)
{
	const struct tm days[] = {TODAY, EARLIER, YESTERDAY, SIX_YEARS_AGO};
	std::string log;
	int nPieces = random() % 4 == 0 ? 2000 + random() % 3000 : random() % 40;
	for (int i = 0; i < nPieces; i++) {
		const struct tm &day = days[random() % 4];
		switch (random() % 12) {
		case 0: case 1: log += SEPARATOR + HeaderOnDisk(day); break;
		case 2: case 3: case 4: log += TimeOnDisk(day); break;
		case 5: log += HeaderOnDisk(day); break;
		case 6: log += Line(std::string(random() % 40, 'f')); break;
		case 7: log += std::string(1 + random() % 300, "x~\r\n\x1a\0 "[random() % 7]); break;
		case 8: log += "~"; break;
		case 9: log += "\r"; break;
		case 10: log += "\n"; break;
		default: {
			std::string noise(random() % 90, ' ');
			for (char &c : noise)
				c = "ab~\r\n\0\x1a-"[random() % 8];
			log += noise;
		}
		}
	}
	return log;
}

TEST(Check, AgreesWithThePlainScanOnRandomLogs)
{
	static Dos_File File;
	std::mt19937 random(2026);
	char Write_Buffer1[LINE_BUFFER] = {};
	Header_Line(Write_Buffer1, &TODAY);
	TempDir dir;
	int verdicts[3] = {};

	for (int n = 0; n < 1500; n++) {
		std::string log = RandomLog(random);
		WriteFile(dir.file("log"), log);
		char Read_Buffer[LINE_BUFFER] = {};
		char Plain_Buffer[LINE_BUFFER] = {};
		ASSERT_EQ(Dos_Open(&File, dir.file("log").c_str()), 0);
		int nPlain = PlainCheck(&File, Write_Buffer1, Plain_Buffer);
		Dos_Rewind(&File);
		int nValue = Check(&File, Write_Buffer1, Read_Buffer);
		Dos_Close(&File);
		ASSERT_EQ(nValue, nPlain) << "log " << n << " of " << log.size() << " bytes";
		verdicts[nValue + 1]++;
	}
	// The logs reach every verdict.
	EXPECT_GT(verdicts[0], 100);
	EXPECT_GT(verdicts[1], 100);
	EXPECT_GT(verdicts[2], 100);
}

}  // namespace

namespace {

// The benchmark's hostile logs, small, at every alignment to the records.
TEST(Check, AgreesWithThePlainScanOnHostileLogs)
{
	static Dos_File File;
	char Write_Buffer1[LINE_BUFFER] = {};
	Header_Line(Write_Buffer1, &TODAY);
	TempDir dir;

	for (const HostileLog &hostile : HostileLogs()) {
		for (size_t size = 62 * 30; size < 62 * 31; size += 7) {
			SCOPED_TRACE(std::string(hostile.name) + ", " + std::to_string(size) + " bytes");
			std::string log = MakeHostileLog(hostile.name, size);
			for (std::string copy : {log, HeaderOnDisk(EARLIER) + log, log + TimeOnDisk(EARLIER)}) {
				WriteFile(dir.file("log"), copy);
				char Read_Buffer[LINE_BUFFER] = {};
				char Plain_Buffer[LINE_BUFFER] = {};
				ASSERT_EQ(Dos_Open(&File, dir.file("log").c_str()), 0);
				int nPlain = PlainCheck(&File, Write_Buffer1, Plain_Buffer);
				Dos_Rewind(&File);
				EXPECT_EQ(Check(&File, Write_Buffer1, Read_Buffer), nPlain);
				Dos_Close(&File);
			}
		}
	}
}

}  // namespace

namespace {

// What Record_Tag says of a record, by the plain rules: a line read from
// its 62 bytes alone, CR dropped, at most 61 characters, stopping after a
// line end or at a Ctrl-Z, and looked at up to a NUL.
int PlainRecordTag(const unsigned char *pRecord)
{
	std::string line;
	for (int i = 0; i < RECORD_SIZE && (int)line.size() < RECORD_SIZE - 1; i++) {
		if (pRecord[i] == '\x1a')
			break;
		if (pRecord[i] == '\r')
			continue;
		line += (char)pRecord[i];
		if (pRecord[i] == '\n')
			break;
	}
	if (LookForTag(line.c_str(), TAG))
		return 1;
	return memchr(pRecord, TAG, RECORD_SIZE) != NULL ? 0 : -1;
}

// The record test against the plain rules, on records of the bytes that
// matter, with two bytes behind each record that must not count.
TEST(RecordTag, AgreesWithThePlainRules)
{
	std::mt19937 random(62);
	unsigned char record[RECORD_SIZE + 2];
	int verdicts[3] = {};

	for (int n = 0; n < 200000; n++) {
		// Mostly ordinary text, and often a tag late in the record or just
		// behind it, where the limit of a read decides.
		unsigned nOdd = 1 + random() % 16;
		for (unsigned char &b : record)
			b = random() % 64 < nOdd ? "~\r\n\x1a\0~\r"[random() % 7] : 'a';
		if (random() % 2 == 0)
			record[RECORD_SIZE - 6 + random() % 8] = TAG;
		int nPlain = PlainRecordTag(record);
		ASSERT_EQ(Record_Tag(record), nPlain) << "record " << n;
		verdicts[nPlain + 1]++;
	}
	for (int verdict : verdicts)
		EXPECT_GT(verdict, 1000);
}

}  // namespace
