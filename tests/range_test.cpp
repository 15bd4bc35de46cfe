// One log read in ranges, each by a stream of its own, and joined: the
// starts, the days of the time lines above a range's first header, and
// the lines skipped are what one stream reading it finds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "fleet.h"
#include "hostile_logs.h"
#include "log.h"
#include "reader_helpers.h"
#include "report.h"

namespace {

const char *const DAYS[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// A header of Dec day 2026 (Dec 20 2026 is a Sunday), at a time.
std::string HeaderOf(int day, const char *time = "08:02:55 AM")
{
	char date[16];
	std::snprintf(date, sizeof date, "Dec %02d 2026", day);
	return Header(DAYS[(day - 20 + 70) % 7], date, time);
}

// Lines of every kind in random turns: days of headers and time lines,
// empty lines, lines no log has, CR runs, Ctrl-Z, lines cut short.
std::string Mixed(unsigned seed, size_t lines)
{
	std::mt19937 random(seed);
	const char *times[] = {"08:00:00 AM", "11:59:60 PM", "12:00:00 AM", "01:30:15 PM", "09:09:09 PM"};
	std::string log;
	for (size_t i = 0; i < lines; i++) {
		switch (random() % 12) {
		case 0: case 1: log += HeaderOf(1 + random() % 31, times[random() % 5]); break;
		case 2: case 3: case 4: case 5: log += Time(times[random() % 5]); break;
		case 6: log += "\r\n"; break;
		case 7: log += "not a line of a start log\r\n"; break;
		case 8: log += std::string(1 + random() % 90, '\r') + "\n"; break;
		case 9: log += HeaderOf(25).substr(0, 30) + "\r\n"; break;
		case 10: log += "\x1a"; break;
		default: log += std::string(70, 'x') + "\n"; break;
		}
	}
	return log;
}

// The logs the ranges are cut in: a case each, bytes and what it holds.
struct Case {
	std::string name, bytes;
};

std::vector<Case> Cases()
{
	std::vector<Case> cases;
	for (const HostileLog &hostile : HostileLogs())
		cases.push_back({hostile.name, MakeHostileLog(hostile.name, 62 * 50)});
	std::string day = HeaderOf(22) + Time("09:00:00 AM") + Time("10:00:00 AM");
	cases.push_back({"days", day + "\r\n" + HeaderOf(23) + Time("11:00:00 PM") + "\r\n" + HeaderOf(24)});
	cases.push_back({"first line a time line", Time("07:00:00 AM") + Time("07:00:01 AM") + day});
	cases.push_back({"a CR run", HeaderOf(22) + std::string(700, '\r') + "\n" + Time("10:00:00 AM") +
				std::string(300, '\r') + Time("10:00:01 AM")});
	cases.push_back({"no final line end", day + Time("11:00:00 AM").substr(0, 60)});
	cases.push_back({"a header cut at the end", day + HeaderOf(23).substr(0, 40)});
	// Time lines with no header, and lines skipped, past the ten told.
	std::string lost;
	for (int i = 0; i < 14; i++)
		lost += Time("06:00:00 AM") + "junk\r\n";
	cases.push_back({"more than ten skipped", lost + day + "\r\n" + lost + day + lost});
	cases.push_back({"an empty line, then time lines", day + "\r\n" + Time("01:00:00 PM") + Time("02:00:00 PM") + day});
	cases.push_back({"no header at all", std::string(40, '\n') + Time("03:00:00 PM") + Time("04:00:00 PM")});
	for (unsigned seed = 1; seed <= 4; seed++)
		cases.push_back({"mixed " + std::to_string(seed), Mixed(seed, 150)});
	return cases;
}

// A line longer than the stream holds, among dated ones.
std::string Long()
{
	return HeaderOf(22) + Time("09:00:00 AM") + std::string(LogStream::BUFFER + 1000, 'y') + "\r\n" +
	    Time("09:00:01 AM") + std::string(LogStream::BUFFER * 2, '\r') + "\n" + Time("09:00:02 AM") +
	    HeaderOf(23);
}

using Seen = std::tuple<Day, int, int, int, int, bool>;

Seen SeenOf(const Start &start)
{
	return {start.day, start.weekday, start.hour, start.minute, start.second, start.first_of_day};
}

struct Reading {
	std::vector<Seen> starts;  // sorted: a range's leading lines come by their time
	std::vector<std::string> said;
	bool alien = false;
};

Reading Whole(const std::string &path)
{
	Reading reading;
	auto say = [&](const std::string &what) { reading.said.push_back(what); };
	LogStream log(path, "m", say, say);
	EXPECT_TRUE(log.open());
	Start start;
	while (log.next(start))
		reading.starts.push_back(SeenOf(start));
	reading.alien = log.alien();
	std::sort(reading.starts.begin(), reading.starts.end());
	return reading;
}

// The log read in the ranges that the cuts make.
Reading InRanges(const std::string &path, const std::vector<unsigned long long> &cuts)
{
	Reading reading;
	auto say = [&](const std::string &what) { reading.said.push_back(what); };
	auto fail = [&](const std::string &what) { ADD_FAILURE() << what; };
	LogStream whole(path, "m", say, say);
	EXPECT_TRUE(whole.open());
	std::vector<unsigned long long> ends = cuts;
	ends.push_back(whole.size());
	unsigned long long from = 0;
	for (unsigned long long to : ends) {
		LogStream range(path, "m", fail, fail);
		EXPECT_TRUE(range.open_range(whole, std::string::npos, from, to));
		Start start;
		std::vector<Seen> own;
		while (range.next(start))
			own.push_back(SeenOf(start));
		whole.join(range, [&](const Start &leading, long long count) {
			for (long long i = 0; i < count; i++)
				reading.starts.push_back(SeenOf(leading));
		});
		reading.starts.insert(reading.starts.end(), own.begin(), own.end());
		from = to;
	}
	whole.joined();
	reading.alien = whole.alien();
	std::sort(reading.starts.begin(), reading.starts.end());
	return reading;
}

void ExpectSame(const Reading &one, const Reading &ranges, const std::string &what)
{
	EXPECT_EQ(one.starts, ranges.starts) << what;
	EXPECT_EQ(one.said, ranges.said) << what;
	EXPECT_EQ(one.alien, ranges.alien) << what;
}

// Every place a log can be cut in two, and in three around each cut:
// inside a CR run, a header, between CR and LF, at a line's first byte.
TEST(Ranges, EveryCutGivesWhatOneStreamReads)
{
	TempDir dir;
	for (const Case &c : Cases()) {
		std::string path = dir.file("StartLog.txt");
		WriteFile(path, c.bytes);
		Reading one = Whole(path);
		for (unsigned long long cut = 1; cut < c.bytes.size(); cut++) {
			ExpectSame(one, InRanges(path, {cut}), c.name + ", cut at " + std::to_string(cut));
			if (cut + 7 < c.bytes.size())
				ExpectSame(one, InRanges(path, {cut, cut + 1, cut + 7}),
				    c.name + ", cuts at " + std::to_string(cut) + ", +1, +7");
			if (HasFailure())
				return;
		}
	}
}

TEST(Ranges, ALineLongerThanTheBufferAcrossRanges)
{
	TempDir dir;
	std::string path = dir.file("StartLog.txt");
	std::string log = Long();
	WriteFile(path, log);
	Reading one = Whole(path);
	ASSERT_EQ(one.said.size(), 2u);  // too long; the CR run an empty line, so no day for the next
	for (unsigned long long cut = 1; cut + 65536 < log.size(); cut += 4099)
		ExpectSame(one, InRanges(path, {cut, cut + 100, cut + 65536}), "cut at " + std::to_string(cut));
}

// Nothing of another range is read: a range cut where a line has just
// ended stops at its end, and one whose bytes hold no LF owns no line.
TEST(Ranges, ARangeOwnsTheLinesThatBeginInIt)
{
	TempDir dir;
	std::string path = dir.file("StartLog.txt");
	std::string day = HeaderOf(22) + Time("09:00:00 AM");
	WriteFile(path, day + HeaderOf(23));
	auto fail = [](const std::string &what) { ADD_FAILURE() << what; };
	LogStream whole(path, "m", fail, fail);
	ASSERT_TRUE(whole.open());
	auto starts = [&](unsigned long long from, unsigned long long to) {
		LogStream range(path, "m", fail, fail);
		EXPECT_TRUE(range.open_range(whole, std::string::npos, from, to));
		std::vector<Seen> seen;
		Start start;
		while (range.next(start))
			seen.push_back(SeenOf(start));
		return seen.size();
	};
	EXPECT_EQ(starts(0, 62), 2u);    // the line at 62 begins at its end: its own
	EXPECT_EQ(starts(0, 61), 1u);    // its LF at 61: the next begins past it
	EXPECT_EQ(starts(62, 124), 1u);  // the header at 124; the time line at 62 the range before's
	EXPECT_EQ(starts(63, 100), 0u);  // no LF in it
	EXPECT_EQ(starts(0, 0), 1u);
}

// The count at every number of jobs, its ranges forced small, writes what
// one reading writes, and says the same.
TEST(Ranges, TheCountAtEveryNumberOfJobs)
{
	TempDir dir;
	std::vector<Case> cases = Cases();
	cases.push_back({"long", Long()});
	for (const Case &c : cases)
		for (Period period : {Period::Day, Period::Year, Period::Hour, Period::Weekday}) {
			std::string path = dir.file("StartLog.txt");
			WriteFile(path, c.bytes);
			auto count = [&](size_t jobs, std::vector<std::string> &said) {
				auto say = [&](const std::string &what) { said.push_back(what); };
				Logs logs({{path, "pc1"}}, say, say);
				FILE *out = std::tmpfile();
				EXPECT_TRUE(Count(logs, out, Format::Csv, Window(), period, 0, std::nullopt, jobs, 1));
				said.push_back(logs.alien() ? "alien" : "not alien");
				std::rewind(out);
				std::string text;
				for (int ch; (ch = std::fgetc(out)) != EOF;)
					text += (char)ch;
				std::fclose(out);
				return text;
			};
			std::vector<std::string> said_one;
			std::string one = count(1, said_one);
			for (size_t jobs : {2, 3, 7, 16}) {
				std::vector<std::string> said;
				EXPECT_EQ(one, count(jobs, said)) << c.name << " at -j " << jobs;
				EXPECT_EQ(said_one, said) << c.name << " at -j " << jobs;
			}
		}
}

}  // namespace
