// startlog, the reader, on small fixture logs: its parsing of lines, and
// the real binary's rows, merges, windows, counts and failures.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <dirent.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "helpers.h"
#include "instants.h"
#include "log.h"
#include "merge.h"
#include "tarvel.h"

namespace {

TEST(ReaderLines, ParsedByPosition)
{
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
			EXPECT_EQ(start.date.key(), 20261222);
			EXPECT_EQ(start.date.weekday, 2);
		}
		if (kind == LineKind::Alien) {
			EXPECT_NE(why, nullptr);
		}
	}
}

// The logger writes each instant and the reader gives it back: the two
// sides of the log's format held together.
TEST(ReaderLines, WhatTarvelWritesReadsBackTheSame)
{
	for (const Instant &instant : INSTANTS) {
		SCOPED_TRACE(instant.header);
		const struct tm &when = instant.when;
		char Write_Buffer1[LINE_BUFFER] = {};
		Start start;

		ASSERT_EQ(Header_Line(Write_Buffer1, &when), RECORD_SIZE - 1);
		ASSERT_EQ(ParseLine(Write_Buffer1, LINE_LENGTH, start, nullptr), LineKind::Header);
		EXPECT_EQ(start.date.year, when.tm_year + 1900);
		EXPECT_EQ(start.date.month, when.tm_mon + 1);
		EXPECT_EQ(start.date.day, when.tm_mday);
		EXPECT_EQ(start.date.weekday, when.tm_wday);
		EXPECT_EQ(DayName(start.date.weekday), std::string(instant.header + 29, 3));
		EXPECT_EQ(MonthName(start.date.month), std::string(instant.header + 34, 3));
		EXPECT_EQ(std::vector<int>({start.hour, start.minute, start.second}),
		    std::vector<int>({when.tm_hour, when.tm_min, when.tm_sec}));

		start = Start();
		ASSERT_EQ(Time_Line(Write_Buffer1, &when), RECORD_SIZE - 1);
		ASSERT_EQ(ParseLine(Write_Buffer1, LINE_LENGTH, start, nullptr), LineKind::Time);
		EXPECT_EQ(std::vector<int>({start.hour, start.minute, start.second}),
		    std::vector<int>({when.tm_hour, when.tm_min, when.tm_sec}));
	}
}

std::string Header(const char *weekday, const char *date, const char *time)
{
	return std::string("~The Computer was started on ") + weekday + ", " + date + " at " + time + "\r\n";
}
std::string Time(const char *time)
{
	return std::string(49, ' ') + time + "\r\n";
}

struct Output {
	int status;
	std::string out, err;
};

// startlog in the folder cwd; its standard error kept apart.  Limits, if
// given, are set in the child before it runs.
Output Startlog(const std::string &cwd, const std::vector<std::string> &args,
    const std::function<void()> &limits = nullptr)
{
	TempDir errors;
	std::string err = errors.file("err");
	RunResult run = RunProgram(STARTLOG, cwd, args, {}, [&] {
		int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
		dup2(fd, STDERR_FILENO);
		close(fd);
		if (limits)
			limits();
	});
	return {run.status, run.out, ReadFile(err)};
}

class Fleet : public ::testing::Test {
protected:
	TempDir dir;
	std::string Log(const std::string &machine, const std::string &bytes)
	{
		mkdir(dir.file(machine).c_str(), 0755);
		WriteFile(dir.file(machine + "/StartLog.txt"), bytes);
		return machine + "/StartLog.txt";
	}
};

const std::string PC1 = Header("Mon", "Dec 21 2026", "07:58:12 AM") + Time("01:30:47 PM") + "\r\n" +
    Header("Tue", "Dec 22 2026", "08:02:55 AM");
const std::string PC2 = Header("Mon", "Dec 21 2026", "01:30:47 PM") + "\r\n" +
    Header("Tue", "Dec 22 2026", "12:10:00 AM") + Time("06:15:30 PM");

TEST_F(Fleet, RowsInCsvAndJson)
{
	std::string pc1 = Log("pc1", PC1);
	Output csv = Startlog(dir.path(), {"--format=csv", pc1});
	EXPECT_EQ(csv.status, 0);
	EXPECT_EQ(csv.out,
	    "machine,start,first_of_day\n"
	    "pc1,2026-12-21T07:58:12,true\n"
	    "pc1,2026-12-21T13:30:47,false\n"
	    "pc1,2026-12-22T08:02:55,true\n");

	Output json = Startlog(dir.path(), {"--format=json", "office, \"east\"=" + pc1});
	EXPECT_EQ(json.status, 0);
	std::vector<nlohmann::json> rows;
	size_t from = 0;
	for (size_t lf; (lf = json.out.find('\n', from)) != std::string::npos; from = lf + 1)
		rows.push_back(nlohmann::json::parse(json.out.substr(from, lf - from)));
	ASSERT_EQ(rows.size(), 3u);
	EXPECT_EQ(rows[1]["machine"], "office, \"east\"");
	EXPECT_EQ(rows[1]["start"], "2026-12-21T13:30:47");
	EXPECT_EQ(rows[1]["first_of_day"], false);
	EXPECT_EQ(rows[2]["first_of_day"], true);

	Output quoted = Startlog(dir.path(), {"--format=csv", "office, \"east\"=" + pc1});
	EXPECT_EQ(quoted.out.substr(0, quoted.out.find('\n', 27) + 1),
	    "machine,start,first_of_day\n\"office, \"\"east\"\"\",2026-12-21T07:58:12,true\n");
}

TEST_F(Fleet, ThreeMachinesMergedInTimeOrder)
{
	std::string pc1 = Log("pc1", PC1), pc2 = Log("pc2", PC2);
	// A clock set back: the third log's starts keep their order.
	std::string pc3 = Log("pc3", Header("Tue", "Dec 22 2026", "09:00:00 AM") + "\r\n" +
	    Header("Mon", "Dec 21 2026", "01:30:47 PM"));
	Output csv = Startlog(dir.path(), {"--format=csv", pc1, pc2, pc3});
	EXPECT_EQ(csv.status, 0);
	EXPECT_EQ(csv.out,
	    "machine,start,first_of_day\n"
	    "pc1,2026-12-21T07:58:12,true\n"
	    "pc1,2026-12-21T13:30:47,false\n"
	    "pc2,2026-12-21T13:30:47,true\n"
	    "pc2,2026-12-22T00:10:00,true\n"
	    "pc1,2026-12-22T08:02:55,true\n"
	    "pc3,2026-12-22T09:00:00,true\n"
	    "pc3,2026-12-21T13:30:47,true\n"
	    "pc2,2026-12-22T18:15:30,false\n");

	Output window = Startlog(dir.path(), {"--format=csv", "--since=2026-12-22", "--until=2026-12-22", pc1, pc2});
	EXPECT_EQ(window.out,
	    "machine,start,first_of_day\n"
	    "pc2,2026-12-22T00:10:00,true\n"
	    "pc1,2026-12-22T08:02:55,true\n"
	    "pc2,2026-12-22T18:15:30,false\n");

	Output text = Startlog(dir.path(), {pc1});
	EXPECT_EQ(text.out.substr(0, text.out.find('\n') + 1), "machine  start                    first of day\n");
	EXPECT_NE(text.out.find("pc1      Mon 2026-12-21 07:58:12  yes\n"), std::string::npos) << text.out;
}

TEST_F(Fleet, CountsByPeriod)
{
	std::string pc1 = Log("pc1", PC1 + "\r\n" + Header("Fri", "Jan 01 2027", "10:00:00 AM")),
	    pc2 = Log("pc2", PC2);
	struct Case {
		const char *period;
		std::string rows;
	} cases[] = {
		{"day", "pc1,2026-12-21,2\npc1,2026-12-22,1\npc1,2027-01-01,1\npc2,2026-12-21,1\npc2,2026-12-22,2\n"},
		{"month", "pc1,2026-12,3\npc1,2027-01,1\npc2,2026-12,3\n"},
		{"year", "pc1,2026,3\npc1,2027,1\npc2,2026,3\n"},
		{"weekday", "pc1,Mon,2\npc1,Tue,1\npc1,Fri,1\npc2,Mon,1\npc2,Tue,2\n"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.period);
		Output run = Startlog(dir.path(), {"--format=csv", std::string("--count=") + c.period, pc2, pc1});
		EXPECT_EQ(run.status, 0);
		EXPECT_EQ(run.out, "machine,period,starts\n" + c.rows);
	}
}

TEST_F(Fleet, AlienLinesAMissingFileAndACtrlZ)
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
	EXPECT_EQ(missing.status, 1);	// 1 wins over 2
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

// No file given: ./StartLog.txt, the machine named by the current folder.
TEST_F(Fleet, TheLogInTheCurrentFolder)
{
	Log("here", PC1);
	Output run = Startlog(dir.file("here"), {"--format=csv", "--count=year"});
	EXPECT_EQ(run.status, 0);
	EXPECT_EQ(run.out, "machine,period,starts\nhere,2026,3\n");
}

}  // namespace

namespace {

// --help names each option on a line of its own, on standard output.
TEST(ReaderHelp, ALineForEachOption)
{
	TempDir dir;
	Output help = Startlog(dir.path(), {"--help"});
	EXPECT_EQ(help.status, 0);
	EXPECT_EQ(help.err, "");
	for (const char *option : {"--format=", "--since=", "--until=", "--count=", "--calendar=", "--calendar-hours=",
		 "--files0-from=", "--help", "--version"}) {
		SCOPED_TRACE(option);
		EXPECT_NE(help.out.find(std::string("\n  ") + option), std::string::npos) << help.out;
	}
}

}  // namespace

namespace {

// The limits a fleet must run in: 256 open files, and without the
// sanitizers (which reserve terabytes of address space) the memory given.
std::function<void()> Limits(rlim_t address_space)
{
	return [address_space] {
		struct rlimit files = {256, 256};
		setrlimit(RLIMIT_NOFILE, &files);
#if !defined(TARVEL_SANITIZE)
		struct rlimit memory = {address_space, address_space};
		setrlimit(RLIMIT_AS, &memory);
#else
		(void)address_space;
#endif
	};
}

const rlim_t MiB = 1024 * 1024;

// 20,000 logs, named by --files0-from: listed in time order with ties by
// their order, and counted by machine, in 256 open files and 512 MiB.
TEST_F(Fleet, TwentyThousandLogsInBoundedFilesAndMemory)
{
	const int LOGS = 20000;
	std::string list;
	std::vector<std::string> expected;	// by start, then by log
	for (int i = 0; i < LOGS; i++) {
		// Three machines' worth of names, so counts sum logs of one name.
		std::string path = Log("m" + std::to_string(i), "");
		int hour = 1 + i % 7;
		char header[64];
		std::snprintf(header, sizeof header, "%02d:00:00 AM", hour);
		WriteFile(dir.file(path), Header("Tue", "Dec 22 2026", header));
		list += "pc" + std::to_string(i % 3) + "=" + path + std::string(1, '\0');
	}
	WriteFile(dir.file("list"), list);
	for (int hour = 1; hour <= 7; hour++)
		for (int i = hour - 1; i < LOGS; i += 7) {
			char row[64];
			std::snprintf(row, sizeof row, "pc%d,2026-12-22T%02d:00:00,true\n", i % 3, hour);
			expected.push_back(row);
		}
	std::string rows = "machine,start,first_of_day\n";
	for (const std::string &row : expected)
		rows += row;

	Output listed = Startlog(dir.path(), {"--format=csv", "--files0-from=list"}, Limits(512 * MiB));
	EXPECT_EQ(listed.status, 0) << listed.err;
	EXPECT_EQ(listed.err, "");
	EXPECT_TRUE(listed.out == rows) << listed.out.substr(0, 400);

	Output counted = Startlog(dir.path(), {"--format=csv", "--count=day", "--files0-from=list"}, Limits(512 * MiB));
	EXPECT_EQ(counted.status, 0) << counted.err;
	EXPECT_EQ(counted.out, "machine,period,starts\npc0,2026-12-22,6667\npc1,2026-12-22,6667\npc2,2026-12-22,6666\n");

	Output drawn = Startlog(dir.path(), {"--calendar=c.svg", "--calendar-hours=h.svg", "--files0-from=list"},
	    Limits(512 * MiB));
	EXPECT_EQ(drawn.status, 0) << drawn.err;
	std::string calendar = ReadFile(dir.file("c.svg")), hours = ReadFile(dir.file("h.svg"));
	EXPECT_NE(calendar.find("data-date=\"2026-12-22\" data-machines=\"3\""), std::string::npos);
	EXPECT_NE(calendar.find("data-date=\"2026-12-22\" data-starts=\"6666\""), std::string::npos);
	EXPECT_NE(hours.find("data-weekday=\"Tue\" data-hour=\"1\" data-starts=\"2858\""), std::string::npos);
}

// Merging in batches gives what one merge of every log does, for logs
// whose clock went back too.
TEST(Merge, BatchesGiveWhatOneMergeGives)
{
	TempDir dir;
	std::mt19937 random(19);
	std::vector<std::string> paths;
	for (int i = 0; i < 40; i++) {
		std::string log;
		int days = 1 + random() % 4;
		for (int d = 0; d < days; d++) {
			int day = 20 + random() % 4;
			char header[128];
			std::snprintf(header, sizeof header, "~The Computer was started on %s, Dec %02d 2026 at %02d:00:00 AM\r\n",
			    DayName(Weekday(2026, 12, day)).c_str(), day, 1 + (int)(random() % 3));
			log += (d > 0 ? "\r\n" : "") + std::string(header);
			for (int t = random() % 3; t > 0; t--)
				log += Time(random() % 2 ? "05:00:00 AM" : "09:00:00 AM");
		}
		paths.push_back(dir.file("log" + std::to_string(i)));
		WriteFile(paths.back(), log);
	}
	auto merged = [&](size_t batch) {
		std::vector<std::unique_ptr<LogStream>> open(paths.size());
		LogSet set{paths.size(),
		    [&](size_t i) {
			    open[i] = std::make_unique<LogStream>(paths[i], "m");
			    return open[i]->open() ? open[i].get() : nullptr;
		    },
		    [&](size_t i, LogStream *) { open[i].reset(); }};
		std::vector<std::pair<long long, uint32_t>> rows;
		EXPECT_TRUE(MergeLogs(set, batch,
		    [](LogStream &log, Row &row) {
			    Start start;
			    if (!log.next(start))
				    return false;
			    row.key = start.key();
			    return true;
		    },
		    [&](const Row &row) {
			    rows.push_back({row.key, row.log});
			    return true;
		    }));
		return rows;
	};
	auto all = merged(1000);
	EXPECT_GT(all.size(), 100u);
	for (size_t batch : {2, 3, 7})
		EXPECT_EQ(merged(batch), all) << "batches of " << batch;
}

// Bad input that once took all memory, gave starts the wrong day, or
// wrote where it should not: each fixture with its exit status and the
// reports it must give.
TEST_F(Fleet, BadLogsAreReportedNotTrusted)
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
		EXPECT_EQ(run.err, c.err.empty() ? "" : log + c.err);
	}
}

// A line of any length is skipped without being held: /dev/zero (it never
// ends: stopped after a while) and a 300 MiB line, in 256 MiB.
TEST_F(Fleet, ALineOfAnyLengthInBoundedMemory)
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

	Output zero = Startlog(dir.path(), {"--format=csv", "/dev/zero"}, [] {
		Limits(256 * MiB)();
		alarm(2);
	});
	EXPECT_EQ(zero.status, 128 + SIGALRM) << "ended otherwise: " << zero.err;
	EXPECT_EQ(zero.err, "/dev/zero:1: a line longer than any of a start log\n");
}

// Options that must be refused, with nothing drawn or listed.
TEST_F(Fleet, BadOptionsAreRefused)
{
	std::string log = Log("l", Header("Tue", "Dec 22 2026", "08:00:00 AM"));
	const std::vector<std::vector<std::string>> cases = {
		{"--calendar=", log},
		{"--since=2026-02-30", log},
		{"--since= 026-01-01", log},
		{"--since=2026-+1-01", log},
		{"--until=0000-01-01", log},
		{"--since=2026-12-23", "--until=2026-12-22", log},
		{"--count=day", "--calendar=c.svg", log},
		{"--calendar-hours=", log},
		{"--count=weekday", "--calendar-hours=c.svg", log},
		{"--calendar=c.svg", "--calendar-hours=c.svg", log},
		{"--calendar=c.svg", "--calendar-hours=./c.svg", log},
		{"--calendar=c.svg", "--since=2010-01-01", "--until=2020-12-31", log},
	};
	for (const auto &args : cases) {
		SCOPED_TRACE(args[0]);
		Output run = Startlog(dir.path(), args);
		EXPECT_EQ(run.status, 1);
		EXPECT_EQ(run.out, "");
		EXPECT_NE(run.err, "");
		EXPECT_FALSE(Exists(dir.file("c.svg")));
	}
	// Help and version that cannot be written fail as a listing does.
	for (const char *option : {"--help", "--version"}) {
		RunResult run = RunProgram("/bin/sh", dir.path(), {"-c", std::string(STARTLOG) + " " + option + " >/dev/full 2>err"});
		EXPECT_EQ(run.status, 1) << option;
		EXPECT_NE(ReadFile(dir.file("err")).find("cannot write"), std::string::npos) << option;
	}
}

// The calendar is written over no input, replaces the old one only when
// whole, bounds its frame, and escapes any name.
TEST_F(Fleet, TheCalendarsOutput)
{
	const std::string good = Header("Tue", "Dec 22 2026", "08:00:00 AM");
	std::string log = Log("l", good);

	for (const char *option : {"--calendar=", "--calendar-hours="}) {
		Output over = Startlog(dir.path(), {"--calendar=new.svg", std::string(option) + log, log});
		EXPECT_EQ(over.status, 1) << option;
		EXPECT_NE(over.err.find("is one of the logs"), std::string::npos) << over.err;
		EXPECT_EQ(ReadFile(dir.file(log)), good);
	}

	WriteFile(dir.file("keep.svg"), "old");
	WriteFile(dir.file("hours.svg"), "old");
	Output missing = Startlog(dir.path(), {"--calendar=keep.svg", "--calendar-hours=hours.svg", log, "nonexist.txt"});
	EXPECT_EQ(missing.status, 1);
	EXPECT_EQ(ReadFile(dir.file("keep.svg")), "old");
	EXPECT_EQ(ReadFile(dir.file("hours.svg")), "old");

	std::string wide = Log("w", Header("Mon", "Jan 01 0001", "08:00:00 AM") + "\r\n" +
	    Header("Fri", "Dec 31 9999", "08:00:00 AM"));
	Output span = Startlog(dir.path(), {"--calendar=keep.svg", wide});
	EXPECT_EQ(span.status, 1);
	EXPECT_NE(span.err.find("0001-01-01 to 9999-12-31"), std::string::npos) << span.err;
	EXPECT_NE(span.err.find("--since"), std::string::npos) << span.err;
	EXPECT_EQ(ReadFile(dir.file("keep.svg")), "old");

	Output full = Startlog(dir.path(), {"--calendar=/dev/full", log});
	EXPECT_EQ(full.status, 1);
	EXPECT_NE(full.err.find(strerror(ENOSPC)), std::string::npos) << full.err;

	// Names of any length, bytes that are no UTF-8 and control characters.
	std::string name = std::string(100, '&') + "\xff\x01<pc>";
	mode_t mask = umask(022);
	Output drawn = Startlog(dir.path(), {"--calendar=new.svg", "--calendar-hours=new-hours.svg", name + "=" + log});
	umask(mask);
	EXPECT_EQ(drawn.status, 0) << drawn.err;
	std::string escaped;
	for (int i = 0; i < 100; i++)
		escaped += "&amp;";
	for (const char *picture : {"new.svg", "new-hours.svg"}) {
		SCOPED_TRACE(picture);
		struct stat status;
		ASSERT_EQ(stat(dir.file(picture).c_str(), &status), 0);
		EXPECT_EQ(status.st_mode & 0777, 0644u);
		std::string svg = ReadFile(dir.file(picture));
		EXPECT_NE(svg.find("data-machine=\"" + escaped + "\xEF\xBF\xBD&lt;pc&gt;\""), std::string::npos);
		EXPECT_EQ(svg.find('\x01'), std::string::npos);
	}
	EXPECT_EQ(ReadFile(dir.file("keep.svg")), "old");

	// The text listing shows a name's line break escaped.
	Output text = Startlog(dir.path(), {"a\nb=" + log});
	EXPECT_NE(text.out.find("a\\nb  "), std::string::npos) << text.out;
}

// On a full disk the old calendar stays as it was, and no part of the new
// one is left behind (a tmpfs, mounted as root).
TEST_F(Fleet, TheCalendarOnAFullDisk)
{
	std::string mnt = dir.file("mnt");
	mkdir(mnt.c_str(), 0755);
	if (geteuid() != 0 || mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k") != 0)
		GTEST_SKIP() << "needs root to mount a tmpfs";
	WriteFile(mnt + "/keep.svg", "old");
	int fd = open((mnt + "/filler").c_str(), O_WRONLY | O_CREAT, 0644);
	std::string block(4096, 'x');
	while (write(fd, block.data(), block.size()) > 0)
		;
	close(fd);
	std::string log = Log("l", Header("Tue", "Dec 22 2026", "08:00:00 AM"));
	Output run = Startlog(dir.path(), {"--calendar=mnt/keep.svg", log});
	EXPECT_EQ(run.status, 1);
	EXPECT_NE(run.err.find(strerror(ENOSPC)), std::string::npos) << run.err;
	EXPECT_EQ(ReadFile(mnt + "/keep.svg"), "old");
	std::vector<std::string> left;
	if (DIR *folder = opendir(mnt.c_str())) {
		while (struct dirent *entry = readdir(folder))
			if (entry->d_name[0] != '.' || std::string(entry->d_name).size() > 2)
				left.push_back(entry->d_name);
		closedir(folder);
	}
	std::sort(left.begin(), left.end());
	EXPECT_EQ(left, std::vector<std::string>({"filler", "keep.svg"}));
	umount(mnt.c_str());
}

// Machine names: a folder with "=" in its name is a file, and a machine
// folder reached by a symbolic link keeps the name it was given.
TEST_F(Fleet, MachineNamesAsWritten)
{
	std::string log = Log("a=b", Header("Tue", "Dec 22 2026", "08:00:00 AM"));
	Log("data", "");
	std::string target = Log("data/3f9a", Header("Tue", "Dec 22 2026", "09:00:00 AM"));
	ASSERT_EQ(symlink("data/3f9a", dir.file("office-pc").c_str()), 0);
	Output run = Startlog(dir.path(), {"--format=csv", log, "office-pc/StartLog.txt"});
	EXPECT_EQ(run.status, 0) << run.err;
	EXPECT_EQ(run.out, "machine,start,first_of_day\na=b,2026-12-22T08:00:00,true\noffice-pc,2026-12-22T09:00:00,true\n");
}

// With SIGPIPE ignored, a listing stops at its first failed write.
TEST_F(Fleet, AListingStopsWhereItsReaderDid)
{
	std::string days;
	for (int i = 0; i < 200000; i++)
		days += Time("09:00:00 AM");
	std::string log = Log("l", Header("Tue", "Dec 22 2026", "08:00:00 AM") + days);
	RunResult run = RunProgram("/bin/sh", dir.path(), {"-c",
	    "trap '' PIPE; strace -f -y -e trace=read -o reads " + std::string(STARTLOG) + " --format=csv " + log +
		" 2>err | head -1 >/dev/null; grep -c 'StartLog.txt>' reads"});
	// 48 reads would take the whole log.
	EXPECT_LT(std::atoi(run.out.c_str()), 5) << "reads of the log: " << run.out;
	EXPECT_NE(ReadFile(dir.file("err")).find("cannot write"), std::string::npos);
}

}  // namespace
