// startlog as its users run it: the listing, the counts, options, the
// files the pictures leave, and a fleet in bounded files and memory.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "instants.h"
#include "reader_helpers.h"

namespace {

// Runs the startlog program on logs written to a scratch folder and checks its output, messages,
// exit status and the SVG files it leaves. Log writes a log and returns a path relative to that
// folder, and Startlog runs the program there with such paths as arguments, optionally under
// limits or with a changed environment. Most fixtures only group tests, but Machines also builds a
// shared set of four logs and appends them to each of its runs. Tests that need a redirection, a
// pipe or a trace start the program through a shell.
class Listing : public LogFolder {};
class Counts : public LogFolder {};
class Options : public LogFolder {};
class PictureFiles : public LogFolder {};
class FleetLimits : public LogFolder {};

// A fleet for the machines' records: a tie for the busiest day, a name
// that needs quoting, a log with no start, and one begun after the day
// asked about.
class Machines : public LogFolder {
protected:
	// The four logs as name=path arguments, filled by SetUp before each test and added by Run
	// after the options.
	std::vector<std::string> logs;
	void SetUp() override
	{
		// tie has two starts on Dec 1, two on Dec 3 and one on Dec 5: five starts over three days,
		// with 2 as the highest count of a day. late starts on Dec 10, after the --until of most
		// of the runs.
		logs = {"tie=" + Log("tie", Header("Tue", "Dec 01 2026", "08:00:00 AM") + Time("09:00:00 AM") + "\r\n" +
			    Header("Thu", "Dec 03 2026", "08:00:00 AM") + Time("10:00:00 AM") + "\r\n" +
			    Header("Sat", "Dec 05 2026", "08:00:00 AM")),
		    "lab, \"east\"=" + Log("lab", Header("Fri", "Nov 20 2026", "08:00:00 AM")),
		    "never=" + Log("never", ""), "late=" + Log("late", Header("Thu", "Dec 10 2026", "08:00:00 AM"))};
	}
	Output Run(std::vector<std::string> args, const std::vector<std::string> &env = {})
	{
		// args is a copy, so the caller's list is left without the logs.
		args.insert(args.end(), logs.begin(), logs.end());
		return Startlog(dir.path(), args, nullptr, env);
	}
};

const char MACHINES_HEADER[] = "machine,first_start,last_start,starts,days,busiest_day,busiest_starts,days_since_last\n";

TEST_F(Machines, ARowAMachineNeverStartedFirstThenTheLongestQuiet)
{
	// The days since the last start are counted to --until: from Nov 20 to Dec 6 is 16 for lab,
	// from Dec 5 to Dec 6 is 1 for tie. Machines with no start up to that day come first, by name,
	// so late precedes never although it was passed after it. A tie for the busiest day goes to
	// the earlier one. --quiet includes its own number: 16 keeps lab and 17 drops it.
	struct Case {
		std::vector<std::string> args;
		std::string rows;
	} cases[] = {
		{{"--until=2026-12-06"},
		    "late,,,0,0,,,\nnever,,,0,0,,,\n"
		    "\"lab, \"\"east\"\"\",2026-11-20T08:00:00,2026-11-20T08:00:00,1,1,2026-11-20,1,16\n"
		    "tie,2026-12-01T08:00:00,2026-12-05T08:00:00,5,3,2026-12-01,2,1\n"},
		// The window narrows the starts, not when a machine was last seen.
		{{"--since=2026-12-02", "--until=2026-12-06"},
		    "late,,,0,0,,,\nnever,,,0,0,,,\n"
		    "\"lab, \"\"east\"\"\",,2026-11-20T08:00:00,0,0,,,16\n"
		    "tie,2026-12-03T08:00:00,2026-12-05T08:00:00,3,2,2026-12-03,2,1\n"},
		{{"--until=2026-12-10"},
		    "never,,,0,0,,,\n"
		    "\"lab, \"\"east\"\"\",2026-11-20T08:00:00,2026-11-20T08:00:00,1,1,2026-11-20,1,20\n"
		    "tie,2026-12-01T08:00:00,2026-12-05T08:00:00,5,3,2026-12-01,2,5\n"
		    "late,2026-12-10T08:00:00,2026-12-10T08:00:00,1,1,2026-12-10,1,0\n"},
		// Only those quiet two days or more, and those never started.
		{{"--quiet=2", "--until=2026-12-06"},
		    "late,,,0,0,,,\nnever,,,0,0,,,\n"
		    "\"lab, \"\"east\"\"\",2026-11-20T08:00:00,2026-11-20T08:00:00,1,1,2026-11-20,1,16\n"},
		{{"--quiet=16", "--machines", "--since=2026-12-01", "--until=2026-12-06"},
		    "late,,,0,0,,,\nnever,,,0,0,,,\n\"lab, \"\"east\"\"\",,2026-11-20T08:00:00,0,0,,,16\n"},
		{{"--quiet=17", "--until=2026-12-06"}, "late,,,0,0,,,\nnever,,,0,0,,,\n"},
	};
	for (const Case &c : cases) {
		std::vector<std::string> args = c.args;
		args.push_back("--format=csv");
		// --quiet by itself must already give the table of machines, so --machines is not added to
		// those cases. The test looks only at the first argument, so a new case with --quiet has
		// to put it first.
		if (std::find(args.begin(), args.end(), "--machines") == args.end() && args[0].rfind("--quiet", 0) != 0)
			args.push_back("--machines");
		// args[1] is there even for a case of one option, since --format=csv has been appended by
		// now.
		SCOPED_TRACE(args[0] + " " + args[1]);
		Output run = Run(args);
		EXPECT_EQ(run.status, 0) << run.err;
		EXPECT_EQ(run.out, MACHINES_HEADER + c.rows);
	}
}

TEST_F(Machines, JsonHasTheEightKeysNullsForNothingTextSaysNever)
{
	Output json = Run({"--machines", "--format=json", "--until=2026-12-06"});
	ASSERT_EQ(json.status, 0) << json.err;
	std::vector<nlohmann::json> rows;
	size_t from = 0;
	for (size_t lf; (lf = json.out.find('\n', from)) != std::string::npos; from = lf + 1)
		rows.push_back(nlohmann::json::parse(json.out.substr(from, lf - from)));
	ASSERT_EQ(rows.size(), 4u);
	std::vector<std::string> keys;
	for (const auto &item : rows[0].items())
		keys.push_back(item.key());
	// Sorted so that the comparison rests on which keys exist and not on the order they are held
	// in.
	std::sort(keys.begin(), keys.end());
	EXPECT_EQ(keys, std::vector<std::string>({"busiest_day", "busiest_starts", "days", "days_since_last", "first_start",
			    "last_start", "machine", "starts"}));
	EXPECT_EQ(rows[1]["machine"], "never");
	// What has no value is null, while a count of nothing stays a number: starts is 0 below.
	for (const char *key : {"first_start", "last_start", "busiest_day", "busiest_starts", "days_since_last"})
		EXPECT_TRUE(rows[1][key].is_null()) << key;
	EXPECT_EQ(rows[1]["starts"], 0);
	EXPECT_EQ(rows[2]["machine"], "lab, \"east\"");
	EXPECT_EQ(rows[3]["busiest_day"], "2026-12-01");
	EXPECT_EQ(rows[3]["days_since_last"], 1);

	// In text the first start is blank, the last says never.
	Output text = Run({"--machines", "--until=2026-12-06"});
	// The leading newline ties the match to the start of a row; "never" alone could be found in
	// the last start column of another machine.
	size_t line = text.out.find("\nnever ");
	ASSERT_NE(line, std::string::npos) << text.out;
	std::string row = text.out.substr(line + 1, text.out.find('\n', line + 1) - line - 1);
	// The header is the first line of the output, so this offset is also the column where the last
	// start begins in each row.
	size_t last = text.out.find("last start");
	EXPECT_EQ(row.substr(last, 5), "never") << row;
	// From the end of the five-letter name up to that column there may be only spaces.
	EXPECT_EQ(row.substr(5, last - 5).find_first_not_of(' '), std::string::npos) << row;
}

// Without --until the reference day is today, in local time: 23:30 UTC
// is the next day in Tokyo.
TEST_F(Machines, TheReferenceDayIsTodayInLocalTime)
{
	long long epoch = Epoch(At(2026, 12, 6, 23, 30, 0));
	// In UTC the day is still Dec 6, one day after tie's last start. In Tokyo it is 08:30 on Dec
	// 7, so the same log is two days quiet.
	for (const char *tz : {"UTC", "JST-9"}) {
		// The clock stopped as for tarvel, the sanitizer's allocator kept
		// off the stopped clock.
		Output run = Run({"--machines", "--format=csv"}, TarvelEnvironment(epoch, tz));
		EXPECT_EQ(run.status, 0) << run.err;
		EXPECT_NE(run.out.find("tie,2026-12-01T08:00:00,2026-12-05T08:00:00,5,3,2026-12-01,2," +
		    std::string(tz[0] == 'U' ? "1" : "2") + "\n"), std::string::npos) << tz << ": " << run.out;
	}
}

TEST_F(Machines, CountsByHourAndQuietCounts)
{
	// The hour is counted across days: tie's three starts at 08 are those of Dec 1, 3 and 5. Hours
	// without a start get no row, and neither do machines without one.
	Output hours = Run({"--count=hour", "--format=csv", "--until=2026-12-06"});
	EXPECT_EQ(hours.out, "machine,period,starts\n\"lab, \"\"east\"\"\",08,1\ntie,08,3\ntie,09,1\ntie,10,1\n");
	// --quiet filters the counts too. tie, quiet for one day, is dropped; late and never pass the
	// filter but have no starts to count.
	Output quiet = Run({"--count=year", "--format=csv", "--quiet=2", "--until=2026-12-06"});
	EXPECT_EQ(quiet.out, "machine,period,starts\n\"lab, \"\"east\"\"\",2026,1\n");
}

TEST_F(Machines, BadValuesAreRefusedWithNothingWritten)
{
	// The number must be digits from its first character to its last: a sign, a leading space, a
	// trailing letter or no digits at all is refused. The last two cases are options that cannot
	// be combined with --machines.
	for (std::vector<std::string> args : std::vector<std::vector<std::string>>{{"--quiet=abc"}, {"--quiet=-3"},
		 {"--quiet="}, {"--quiet=30x"}, {"--quiet= 3"}, {"--machines", "--count=day"},
		 {"--machines", "--calendar=c.svg"}}) {
		SCOPED_TRACE(args[0]);
		Output run = Run(args);
		EXPECT_EQ(run.status, 1);
		EXPECT_EQ(run.out, "");
		EXPECT_NE(run.err, "");
	}
}

TEST_F(Listing, RowsInCsvAndJsonWithNamesQuoted)
{
	std::string pc1 = Log("pc1", PC1);
	Output csv = Startlog(dir.path(), {"--format=csv", pc1});
	EXPECT_EQ(csv.status, 0);
	EXPECT_EQ(csv.out,
	    "machine,start,first_of_day\n"
	    "pc1,2026-12-21T07:58:12,true\n"
	    "pc1,2026-12-21T13:30:47,false\n"
	    "pc1,2026-12-22T08:02:55,true\n");

	// The name ends at the "=" before the path, so it may hold commas, spaces and quotes. JSON and
	// CSV each have to escape it in their own way.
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
	// Cuts out the header and the first row: the header's 27 characters, then everything up to the
	// next newline. In CSV a quote inside the name is written twice.
	EXPECT_EQ(quoted.out.substr(0, quoted.out.find('\n', 27) + 1),
	    "machine,start,first_of_day\n\"office, \"\"east\"\"\",2026-12-21T07:58:12,true\n");
}

TEST_F(Listing, ThreeMachinesMergedInTimeOrderEachLogInItsOwn)
{
	std::string pc1 = Log("pc1", PC1), pc2 = Log("pc2", PC2);
	// A clock set back: the third log's starts keep their order.
	std::string pc3 = Log("pc3", Header("Tue", "Dec 22 2026", "09:00:00 AM") + "\r\n" +
	    Header("Mon", "Dec 21 2026", "01:30:47 PM"));
	// A merge that takes the earliest of the logs' next starts gives this order. It cannot see
	// pc3's Dec 21 until the Dec 22 09:00:00 before it is out, and must not sort it back to the
	// top.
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

	// The bounds take in the whole day, from pc2's 00:10:00 to its 18:15:30.
	Output window = Startlog(dir.path(), {"--format=csv", "--since=2026-12-22", "--until=2026-12-22", pc1, pc2});
	EXPECT_EQ(window.out,
	    "machine,start,first_of_day\n"
	    "pc2,2026-12-22T00:10:00,true\n"
	    "pc1,2026-12-22T08:02:55,true\n"
	    "pc2,2026-12-22T18:15:30,false\n");

	Output text = Startlog(dir.path(), {pc1});
	// Text is the format when none is named. Its columns are padded to line up, so the spaces are
	// part of what is compared.
	EXPECT_EQ(text.out.substr(0, text.out.find('\n') + 1), "machine  start                    first of day\n");
	EXPECT_NE(text.out.find("pc1      Mon 2026-12-21 07:58:12  yes\n"), std::string::npos) << text.out;
}

TEST_F(Counts, EachPeriodSummedOverTheLogsOfOneName)
{
	// The added start falls in another month and year, so month and year each give pc1 a second
	// row.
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
		// The logs are passed in reverse to show that rows are ordered by name. Within a name the
		// weekdays follow the week, Mon, Tue, Fri, where the alphabet would put Fri first.
		Output run = Startlog(dir.path(), {"--format=csv", std::string("--count=") + c.period, pc2, pc1});
		EXPECT_EQ(run.status, 0);
		EXPECT_EQ(run.out, "machine,period,starts\n" + c.rows);
	}
}

// No file given: ./StartLog.txt, the machine named by the current folder.
TEST_F(Listing, WithoutAFileTheLogInTheCurrentFolder)
{
	Log("here", PC1);
	// The run's working folder is the log's own folder, and the machine's name in the output is
	// that folder's.
	Output run = Startlog(dir.file("here"), {"--format=csv", "--count=year"});
	EXPECT_EQ(run.status, 0);
	EXPECT_EQ(run.out, "machine,period,starts\nhere,2026,3\n");
}

// --help names each option on a line of its own, on standard output.
TEST_F(Options, HelpHasALineForEachOption)
{
	Output help = Startlog(dir.path(), {"--help"});
	EXPECT_EQ(help.status, 0);
	EXPECT_EQ(help.err, "");
	for (const char *option : {"--format=", "--since=", "--until=", "--count=", "--calendar=", "--calendar-hours=",
		 "--files0-from=", "--help", "--version"}) {
		SCOPED_TRACE(option);
		// Newline and two spaces before the option mean it starts its own line; a mention inside
		// another option's description does not count.
		EXPECT_NE(help.out.find(std::string("\n  ") + option), std::string::npos) << help.out;
	}
}

// 20,000 logs, named by --files0-from: listed in time order with ties by
// their order, and counted by machine, in 256 open files and 512 MiB.
TEST_F(FleetLimits, TwentyThousandLogsInBoundedFilesAndMemory)
{
	const int LOGS = 20000;
	std::string list;
	std::vector<std::string> expected;	// by start, then by log
	for (int i = 0; i < LOGS; i++) {
		// Three machines' worth of names, so counts sum logs of one name.
		std::string path = Log(std::string("m").append(std::to_string(i)), "");
		// Hours run from 1 to 7 with i, so each hour holds logs from all over the list and the
		// output order differs from the order of the logs.
		int hour = 1 + i % 7;
		char header[64];
		std::snprintf(header, sizeof header, "%02d:00:00 AM", hour);
		WriteFile(dir.file(path), Header("Tue", "Dec 22 2026", header));
		// Entries end in a NUL byte. It is built as a string of length one because appending the
		// literal "\0" would add nothing.
		list += "pc" + std::to_string(i % 3) + "=" + path + std::string(1, '\0');
	}
	WriteFile(dir.file("list"), list);
	// Builds the expected order directly: all logs of hour 1 by index, then hour 2, and so on. The
	// logs of one hour are those where i % 7 is hour - 1, hence the start and the step of 7.
	for (int hour = 1; hour <= 7; hour++)
		for (int i = hour - 1; i < LOGS; i += 7) {
			char row[64];
			std::snprintf(row, sizeof row, "pc%d,2026-12-22T%02d:00:00,true\n", i % 3, hour);
			expected.push_back(row);
		}
	std::string rows = "machine,start,first_of_day\n";
	for (const std::string &row : expected)
		rows += row;

	// With far more logs than files that may be open, the merge cannot keep every log open at
	// once.
	Output listed = Startlog(dir.path(), {"--format=csv", "--files0-from=list"}, Limits(512 * MiB));
	EXPECT_EQ(listed.status, 0) << listed.err;
	EXPECT_EQ(listed.err, "");
	// Compared as a bool so that a failure prints the first 400 characters and not two texts of
	// 20,000 rows.
	EXPECT_TRUE(listed.out == rows) << listed.out.substr(0, 400);

	Output counted = Startlog(dir.path(), {"--format=csv", "--count=day", "--files0-from=list"}, Limits(512 * MiB));
	EXPECT_EQ(counted.status, 0) << counted.err;
	// 20,000 logs over three names: i % 3 is 0 or 1 for 6,667 of them each, and 2 for 6,666.
	EXPECT_EQ(counted.out, "machine,period,starts\npc0,2026-12-22,6667\npc1,2026-12-22,6667\npc2,2026-12-22,6666\n");

	Output drawn = Startlog(dir.path(), {"--calendar=c.svg", "--calendar-hours=h.svg", "--files0-from=list"},
	    Limits(512 * MiB));
	EXPECT_EQ(drawn.status, 0) << drawn.err;
	std::string calendar = ReadFile(dir.file("c.svg")), hours = ReadFile(dir.file("h.svg"));
	// The day's total counts machines by name, so 3 and not 20,000.
	EXPECT_NE(calendar.find("data-date=\"2026-12-22\" data-machines=\"3\""), std::string::npos);
	EXPECT_NE(calendar.find("data-date=\"2026-12-22\" data-starts=\"6666\""), std::string::npos);
	// Hour 1 belongs to the multiples of 7 from 0 to 19,999, which is 2,858 logs; the other six
	// hours have 2,857 each.
	EXPECT_NE(hours.find("data-weekday=\"Tue\" data-hour=\"1\" data-starts=\"2858\""), std::string::npos);
}

// Options that must be refused, with nothing drawn or listed.
TEST_F(Options, BadOnesAreRefusedWithNothingWritten)
{
	std::string log = Log("l", Header("Tue", "Dec 22 2026", "08:00:00 AM"));
	// Dates must be real days written in plain digits: Feb 30, a space or a plus sign in place of
	// a digit and year 0 are refused, as is a window that ends before it begins. Counts and
	// pictures exclude each other. The two pictures must be different files, also when one is
	// spelled ./c.svg, and an eleven-year calendar is too long.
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
		// A refused run must not even create the picture, so the options have to be checked before
		// it is opened.
		EXPECT_FALSE(Exists(dir.file("c.svg")));
	}
	// Help and version that cannot be written fail as a listing does.
	for (const char *option : {"--help", "--version"}) {
		// Writes to /dev/full fail with ENOSPC. Small output may sit in a buffer until the program
		// ends, so the failure can show up as late as the final flush.
		RunResult run = RunProgram("/bin/sh", dir.path(), {"-c", std::string(STARTLOG) + " " + option + " >/dev/full 2>err"});
		EXPECT_EQ(run.status, 1) << option;
		EXPECT_NE(ReadFile(dir.file("err")).find("cannot write"), std::string::npos) << option;
	}
}

// The calendar is written over no input, replaces the old one only when
// whole, bounds its frame, and escapes any name.
TEST_F(PictureFiles, WrittenOverNoInputWholeOrNotAtAllNamesEscaped)
{
	const std::string good = Header("Tue", "Dec 22 2026", "08:00:00 AM");
	std::string log = Log("l", good);

	// The log is named as the output of each picture option in turn. It must be refused before
	// anything is written, or the user's log would be lost.
	for (const char *option : {"--calendar=", "--calendar-hours="}) {
		Output over = Startlog(dir.path(), {"--calendar=new.svg", std::string(option) + log, log});
		EXPECT_EQ(over.status, 1) << option;
		EXPECT_NE(over.err.find("is one of the logs"), std::string::npos) << over.err;
		EXPECT_EQ(ReadFile(dir.file(log)), good);
	}

	// A log that cannot be read is left out of a picture of those that
	// were; with none read, the old pictures stay.
	WriteFile(dir.file("keep.svg"), "old");
	WriteFile(dir.file("hours.svg"), "old");
	// Neither input exists, so there is nothing to draw, and an empty picture must not replace an
	// old one.
	Output none = Startlog(dir.path(), {"--calendar=keep.svg", "--calendar-hours=hours.svg", "nonexist.txt", "gone.txt"});
	EXPECT_EQ(none.status, 1);
	EXPECT_EQ(ReadFile(dir.file("keep.svg")), "old");
	EXPECT_EQ(ReadFile(dir.file("hours.svg")), "old");
	EXPECT_EQ(none.err.find("drawn"), std::string::npos) << none.err;
	WriteFile(dir.file("drawn.svg"), "old");
	// One log of two is readable: the pictures are drawn, but the status is still 1, and a message
	// for each picture says what it lacks.
	Output some = Startlog(dir.path(), {"--calendar=drawn.svg", "--calendar-hours=drawn-hours.svg", log, "nonexist.txt"});
	EXPECT_EQ(some.status, 1);
	EXPECT_EQ(some.err,
	    "startlog: nonexist.txt: " + std::string(strerror(ENOENT)) + "\n" +
	    "startlog: drawn.svg drawn without 1 log that could not be read\n"
	    "startlog: drawn-hours.svg drawn without 1 log that could not be read\n");
	std::string partial = ReadFile(dir.file("drawn.svg"));
	EXPECT_NE(partial.find("data-machine=\"l\""), std::string::npos);
	EXPECT_EQ(partial.find("data-machine=\"nonexist"), std::string::npos);
	EXPECT_NE(ReadFile(dir.file("drawn-hours.svg")).find("<title>Starts of l by weekday"), std::string::npos);

	std::string wide = Log("w", Header("Mon", "Jan 01 0001", "08:00:00 AM") + "\r\n" +
	    Header("Fri", "Dec 31 9999", "08:00:00 AM"));
	// The two starts span nearly ten thousand years. The message has to give that range and point
	// to --since, so the user can narrow it.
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
	// The umask is fixed because the child inherits it and the mode is checked below: 0666 without
	// 022 is 0644. A temporary file from mkstemp would have 0600 unless its mode were changed.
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
	// No run since the file was written, failed or successful, has touched it.
	EXPECT_EQ(ReadFile(dir.file("keep.svg")), "old");

	// The text listing shows a name's line break escaped.
	Output text = Startlog(dir.path(), {"a\nb=" + log});
	EXPECT_NE(text.out.find("a\\nb  "), std::string::npos) << text.out;
}

// On a full disk the old calendar stays as it was, and no part of the new
// one is left behind (a tmpfs, mounted as root).
TEST_F(PictureFiles, OnAFullDiskTheOldOneStaysAndNothingIsLeft)
{
	std::string mnt = dir.file("mnt");
	mkdir(mnt.c_str(), 0755);
	// The root check comes first, so mount is not even tried by an ordinary user. The size of 64k
	// lets the loop below fill the disk at once.
	if (geteuid() != 0 || mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k") != 0)
		GTEST_SKIP() << "needs root to mount a tmpfs";
	// Written before the filler, while there is still room for it.
	WriteFile(mnt + "/keep.svg", "old");
	int fd = open((mnt + "/filler").c_str(), O_WRONLY | O_CREAT, 0644);
	std::string block(4096, 'x');
	// Runs until a write fails or takes nothing, which leaves no free block for a new picture.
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
		// Skips only "." and "..". A hidden temporary file has a longer name and would be listed
		// as left behind.
		while (struct dirent *entry = readdir(folder))
			if (entry->d_name[0] != '.' || std::string(entry->d_name).size() > 2)
				left.push_back(entry->d_name);
		closedir(folder);
	}
	std::sort(left.begin(), left.end());
	EXPECT_EQ(left, std::vector<std::string>({"filler", "keep.svg"}));
	// A mount point cannot be removed while it is in use. The checks above are EXPECTs, which do
	// not return early, so this line is reached when they fail.
	umount(mnt.c_str());
}

// Machine names: a folder with "=" in its name is a file, and a machine
// folder reached by a symbolic link keeps the name it was given.
TEST_F(Listing, MachineNamesAsWritten)
{
	std::string log = Log("a=b", Header("Tue", "Dec 22 2026", "08:00:00 AM"));
	Log("data", "");
	std::string target = Log("data/3f9a", Header("Tue", "Dec 22 2026", "09:00:00 AM"));
	// The link's target is relative to the folder that holds the link, which is the scratch
	// folder.
	ASSERT_EQ(symlink("data/3f9a", dir.file("office-pc").c_str()), 0);
	// The first argument has its "=" inside the path and must not be split into a name and a file.
	// In the second, resolving the link would name the machine 3f9a.
	Output run = Startlog(dir.path(), {"--format=csv", log, "office-pc/StartLog.txt"});
	EXPECT_EQ(run.status, 0) << run.err;
	EXPECT_EQ(run.out, "machine,start,first_of_day\na=b,2026-12-22T08:00:00,true\noffice-pc,2026-12-22T09:00:00,true\n");
}

// With SIGPIPE ignored, a listing stops at its first failed write.
TEST_F(Listing, StopsAtItsFirstFailedWrite)
{
	std::string days;
	// The log must be much larger than what the program and the pipe can buffer, or it could be
	// read to the end before a write fails.
	for (int i = 0; i < 200000; i++)
		days += Time("09:00:00 AM");
	std::string log = Log("l", Header("Tue", "Dec 22 2026", "08:00:00 AM") + days);
	// The shell ignores SIGPIPE and its children inherit that, so after head exits the program
	// gets a write error it has to notice itself. Only grep's count reaches run.out; the error
	// message goes to the file err.
	RunResult run = RunProgram("/bin/sh", dir.path(), {"-c",
	    "trap '' PIPE; strace -f -y -e trace=read -o reads " + std::string(STARTLOG) + " --format=csv " + log +
		" 2>err | head -1 >/dev/null; grep -c 'StartLog.txt>' reads"});
	// 48 reads would take the whole log.
	EXPECT_LT(std::atoi(run.out.c_str()), 5) << "reads of the log: " << run.out;
	EXPECT_NE(ReadFile(dir.file("err")).find("cannot write"), std::string::npos);
}

}  // namespace
