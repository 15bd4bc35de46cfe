// Reading one log: its lines parsed by position, the two sides of the
// format held together, and bad lines reported where they are.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <vector>

#include "instants.h"
#include "log.h"
#include "reader_helpers.h"
#include "tarvel.h"

namespace {

TEST(LogLines, ParsedByPositionEveryColumnChecked)
{
	// The hours cover both turns of the 12-hour clock: 12:05:09 AM is hour 0, 12:00:00 PM is 12
	// and 01:07:00 PM is 13. The time line that starts one column early has an extra character at
	// its end, which keeps it at 60 characters, so its length alone cannot give it away. For empty
	// and alien lines the hour is a filler.
	struct Case {
		std::string line;
		LineKind kind;
		int hour;
	} cases[] = {
		{"~The Computer was started on Tue, Dec 22 2026 at 08:02:55 AM", LineKind::Header, 8},
		{"~The Computer was started on Tue, Dec 22 2026 at 12:05:09 AM", LineKind::Header, 0},
		{"~The Computer was started on Tue, Dec 22 2026 at 12:00:00 PM", LineKind::Header, 12},
		{std::string(49, ' ') + "01:07:00 PM", LineKind::Time, 13},
		{"", LineKind::Empty, 0},
		{"~The Computer was started on Tue, Dec 22 2026 at 08:0", LineKind::Alien, 0},
		{"~The Computer was started on Tue, Dez 22 2026 at 08:02:55 AM", LineKind::Alien, 0},
		{"~The Computer was started on Tue, Dec 22 2026 at 13:02:55 AM", LineKind::Alien, 0},
		{std::string(48, ' ') + "01:07:00 PMx", LineKind::Alien, 0},
		{"a note typed into the log", LineKind::Alien, 0},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.line);
		Start start;
		const char *why = nullptr;
		LineKind kind = ParseLine(c.line.data(), c.line.size(), start, &why);
		EXPECT_EQ(kind, c.kind);
		if (kind == LineKind::Header || kind == LineKind::Time) {
			EXPECT_EQ(start.hour, c.hour);
		}
		if (kind == LineKind::Header) {
			// Every header expected to parse carries the same date, so one day and weekday serve
			// them all; weekdays count from Sunday as 0, which makes Tuesday 2.
			EXPECT_EQ(start.day, *DayOf(2026, 12, 22));
			EXPECT_EQ(start.weekday, 2);
		}
		if (kind == LineKind::Alien) {
			// A refused line must come with a reason, which is what a report can then print.
			EXPECT_NE(why, nullptr);
		}
	}
}

// The logger writes each instant and the reader gives it back: the two
// sides of the log's format held together.
TEST(LogLines, WhatTarvelWritesReadsBackTheSame)
{
	for (const Instant &instant : INSTANTS) {
		SCOPED_TRACE(instant.header);
		const struct tm &when = instant.when;
		char Write_Buffer1[LINE_BUFFER] = {};
		Start start;

		// The line ends in a bare LF here and gets its CR only on disk, hence one byte less than a
		// record. ParseLine is then given LINE_LENGTH, which leaves the line end out.
		ASSERT_EQ(Header_Line(Write_Buffer1, &when), RECORD_SIZE - 1);
		ASSERT_EQ(ParseLine(Write_Buffer1, LINE_LENGTH, start, nullptr), LineKind::Header);
		// struct tm counts years from 1900 and months from 0, so 126 and 11 go back to 2026 and
		// 12.
		EXPECT_EQ(start.day, *DayOf(when.tm_year + 1900, when.tm_mon + 1, when.tm_mday));
		EXPECT_EQ(start.weekday, when.tm_wday);
		// In a header line the weekday's name starts at offset 29 and the month's at 34, as "Tue"
		// and "Dec" do.
		EXPECT_EQ(DayName(start.weekday), std::string(instant.header + 29, 3));
		EXPECT_EQ(MonthName(CivilOf(start.day).month), std::string(instant.header + 34, 3));
		EXPECT_EQ(std::vector<int>({start.hour, start.minute, start.second}),
		    std::vector<int>({when.tm_hour, when.tm_min, when.tm_sec}));

		// Start is cleared so that the hour, minute and second left by the header cannot pass for
		// those of the time line. A time line holds no date, so only the clock is compared.
		start = Start();
		ASSERT_EQ(Time_Line(Write_Buffer1, &when), RECORD_SIZE - 1);
		ASSERT_EQ(ParseLine(Write_Buffer1, LINE_LENGTH, start, nullptr), LineKind::Time);
		EXPECT_EQ(std::vector<int>({start.hour, start.minute, start.second}),
		    std::vector<int>({when.tm_hour, when.tm_min, when.tm_sec}));
	}
}

class LogStreams : public LogFolder {};

TEST_F(LogStreams, AlienLinesAMissingFileAndACtrlZ)
{
	std::string bad = Log("bad", Time("07:00:00 AM") + PC1 + "a note typed in\r\n" +
	    "~The Computer was started on Tue\r\n");
	Output alien = Startlog(dir.path(), {"--format=csv", bad});
	EXPECT_EQ(alien.status, 2);
	EXPECT_EQ(alien.err,
	    "bad/StartLog.txt:1: a time line with no header line above it\n"
	    "bad/StartLog.txt:6: not a line of a start log\n"
	    "bad/StartLog.txt:7: a header line cut short\n");
	EXPECT_EQ(alien.out,
	    "machine,start,first_of_day\n"
	    "bad,2026-12-21T07:58:12,true\nbad,2026-12-21T13:30:47,false\nbad,2026-12-22T08:02:55,true\n");

	Output missing = Startlog(dir.path(), {"--format=csv", bad, "nowhere/StartLog.txt"});
	EXPECT_EQ(missing.status, 2);	// an answer, some input not read
	EXPECT_NE(missing.err.find("nowhere/StartLog.txt"), std::string::npos);

	Output option = Startlog(dir.path(), {"--format=xml"});
	EXPECT_EQ(option.status, 1);
	EXPECT_NE(option.err.find("xml"), std::string::npos);

	// A start logged behind a Ctrl-Z, and CR bytes anywhere.
	std::string z = Log("z", PC1.substr(0, 62) + "\x1a" + Time("0\r1:30:47 PM"));
	Output run = Startlog(dir.path(), {"--format=csv", z});
	EXPECT_EQ(run.status, 0) << run.err;
	EXPECT_EQ(run.out, "machine,start,first_of_day\nz,2026-12-21T07:58:12,true\nz,2026-12-21T13:30:47,false\n");
}

// Bad input that once took all memory, gave starts the wrong day, or
// wrote where it should not: each fixture with its exit status and the
// reports it must give.
TEST_F(LogStreams, BadLinesAreReportedAndSkippedNotTrusted)
{
	const std::string day1 = Header("Tue", "Dec 22 2026", "08:00:00 AM");
	struct Case {
		const char *name;
		std::string log;
		int status;
		std::string rows;	// CSV rows, the machine "l"
		std::string err;	// reports, FILE:LINE: what
	} cases[] = {
		{"a time line after the empty line ending a day", day1 + Time("09:00:00 AM") + "\r\n" + Time("10:00:00 AM"), 2,
		    "l,2026-12-22T08:00:00,true\nl,2026-12-22T09:00:00,false\n", ":4: a time line with no header line above it\n"},
		{"a damaged header after the empty line", day1 + "\r\n~The Computer was started on Wed, Dec 23 2026 at 0\r\n" +
		    Time("10:00:00 AM"), 2, "l,2026-12-22T08:00:00,true\n",
		    ":3: a header line cut short\nl/StartLog.txt:4: a time line with no header line above it\n"},
		{"a note between a day's lines ends nothing", day1 + "~ a note\r\n" + Time("10:00:00 AM"), 2,
		    "l,2026-12-22T08:00:00,true\nl,2026-12-22T10:00:00,false\n", ":2: a header line cut short\n"},
		{"February 30", Header("Mon", "Feb 30 2026", "08:00:00 AM"), 2, "", ":1: a date that does not exist\n"},
		{"April 31", Header("Fri", "Apr 31 2026", "08:00:00 AM"), 2, "", ":1: a date that does not exist\n"},
		{"year 0", Header("Sat", "Jan 01 0000", "08:00:00 AM"), 2, "", ":1: a date that does not exist\n"},
		{"the wrong weekday", Header("Mon", "Dec 22 2026", "08:00:00 AM"), 2, "", ":1: a weekday that is not the date's\n"},
		{"a leap second", Header("Wed", "Dec 31 2025", "11:59:60 PM"), 0, "l,2025-12-31T23:59:60,true\n", ""},
		{"a line too long, then a header", std::string(5000, 'x') + "\r\n" + day1, 2, "l,2026-12-22T08:00:00,true\n",
		    ":1: a line longer than any of a start log\n"},
		{"CRs make no line too long", std::string(100000, '\r') + day1, 0, "l,2026-12-22T08:00:00,true\n", ""},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		std::string log = Log("l", c.log);
		Output run = Startlog(dir.path(), {"--format=csv", log});
		EXPECT_EQ(run.status, c.status);
		EXPECT_EQ(run.out, "machine,start,first_of_day\n" + c.rows);
		// Each err starts at ":LINE" and gets the log's path put before it; a case with two
		// reports spells out the path of the second itself.
		EXPECT_EQ(run.err, c.err.empty() ? "" : log + c.err);
	}
}

// A line of any length is skipped without being held: /dev/zero on
// standard input (it never ends: stopped after a while) and a 300 MiB
// line, in 256 MiB.
TEST_F(LogStreams, ALineOfAnyLengthIsSkippedInBoundedMemory)
{
	std::string log = Log("l", "");
	ASSERT_EQ(truncate(dir.file(log).c_str(), 300 * MiB), 0);
	int fd = open(dir.file(log).c_str(), O_WRONLY | O_APPEND);
	std::string tail = "\r\n" + Header("Tue", "Dec 22 2026", "08:00:00 AM");
	ASSERT_EQ(write(fd, tail.data(), tail.size()), (ssize_t)tail.size());
	close(fd);
	Output run = Startlog(dir.path(), {"--format=csv", log}, Limits(256 * MiB));
	EXPECT_EQ(run.status, 2);
	EXPECT_EQ(run.out, "machine,start,first_of_day\nl,2026-12-22T08:00:00,true\n");
	EXPECT_EQ(run.err, log + ":1: a line longer than any of a start log\n");

	// Standard input may be a pipe; a named file must be a regular one.
	Output zero = Startlog(dir.path(), {"--format=csv", "-"}, [] {
		int fd = open("/dev/zero", O_RDONLY);
		dup2(fd, STDIN_FILENO);
		close(fd);
		Limits(256 * MiB)();
		// Long enough for the first read's line to be said, even
		// under the sanitizers on a busy machine.
#if defined(TARVEL_SANITIZE)
		alarm(20);
#else
		alarm(4);
#endif
	});
	EXPECT_EQ(zero.status, 128 + SIGALRM) << "ended otherwise: " << zero.err;
	EXPECT_EQ(zero.err, "-:1: a line longer than any of a start log\n");
	Output device = Startlog(dir.path(), {"--format=csv", "/dev/zero"});
	EXPECT_EQ(device.status, 1);
	EXPECT_EQ(device.err, "startlog: /dev/zero: not a regular file\n");
}

}  // namespace
