// startlog, the reader, on small fixture logs: its parsing of lines, and
// the real binary's rows, merges, windows, counts and failures.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "helpers.h"
#include "instants.h"
#include "log.h"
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

// startlog in the folder cwd; its standard error kept apart.
Output Startlog(const std::string &cwd, const std::vector<std::string> &args)
{
	TempDir errors;
	std::string err = errors.file("err");
	RunResult run = RunProgram(STARTLOG, cwd, args, {}, [&] {
		int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
		dup2(fd, STDERR_FILENO);
		close(fd);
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
	    "bad/StartLog.txt:1: a time line before any header line\n"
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
	for (const char *option : {"--format=", "--since=", "--until=", "--count=", "--calendar=", "--help", "--version"}) {
		SCOPED_TRACE(option);
		EXPECT_NE(help.out.find(std::string("\n  ") + option), std::string::npos) << help.out;
	}
}

}  // namespace
