// startlog --machines as its users run it: a row a machine, the quietest
// first, the reference day, and the values it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "reader_helpers.h"

namespace {

// A fleet for the machines' records: a tie for the busiest day, a name
// that needs quoting, a log with no start, and one begun after the day
// asked about.
class Machines : public LogFolder {
protected:
	std::vector<std::string> logs;
	void SetUp() override
	{
		logs = {"tie=" + Log("tie", Header("Tue", "Dec 01 2026", "08:00:00 AM") + Time("09:00:00 AM") + "\r\n" +
			    Header("Thu", "Dec 03 2026", "08:00:00 AM") + Time("10:00:00 AM") + "\r\n" +
			    Header("Sat", "Dec 05 2026", "08:00:00 AM")),
		    "lab, \"east\"=" + Log("lab", Header("Fri", "Nov 20 2026", "08:00:00 AM")),
		    "never=" + Log("never", ""), "late=" + Log("late", Header("Thu", "Dec 10 2026", "08:00:00 AM"))};
	}
	Output Run(std::vector<std::string> args, const std::vector<std::string> &env = {})
	{
		args.insert(args.end(), logs.begin(), logs.end());
		return Startlog(dir.path(), args, nullptr, env);
	}
};

const char MACHINES_HEADER[] = "machine,first_start,last_start,starts,days,busiest_day,busiest_starts,days_since_last,night_starts,weekend_starts,state,reason\n";

TEST_F(Machines, ARowAMachineNeverStartedFirstThenTheLongestQuiet)
{
	struct Case {
		std::vector<std::string> args;
		std::string rows;
	} cases[] = {
		{{"--until=2026-12-06"},
		    "late,,,0,0,,,,0,0,never started,\nnever,,,0,0,,,,0,0,never started,\n"
		    "\"lab, \"\"east\"\"\",2026-11-20T08:00:00,2026-11-20T08:00:00,1,1,2026-11-20,1,16,0,0,read,\n"
		    "tie,2026-12-01T08:00:00,2026-12-05T08:00:00,5,3,2026-12-01,2,1,0,1,read,\n"},
		// The window narrows the starts, not when a machine was last seen.
		{{"--since=2026-12-02", "--until=2026-12-06"},
		    "late,,,0,0,,,,0,0,never started,\nnever,,,0,0,,,,0,0,never started,\n"
		    "\"lab, \"\"east\"\"\",,2026-11-20T08:00:00,0,0,,,16,0,0,read,\n"
		    "tie,2026-12-03T08:00:00,2026-12-05T08:00:00,3,2,2026-12-03,2,1,0,1,read,\n"},
		{{"--until=2026-12-10"},
		    "never,,,0,0,,,,0,0,never started,\n"
		    "\"lab, \"\"east\"\"\",2026-11-20T08:00:00,2026-11-20T08:00:00,1,1,2026-11-20,1,20,0,0,read,\n"
		    "tie,2026-12-01T08:00:00,2026-12-05T08:00:00,5,3,2026-12-01,2,5,0,1,read,\n"
		    "late,2026-12-10T08:00:00,2026-12-10T08:00:00,1,1,2026-12-10,1,0,0,0,read,\n"},
		// Only those quiet two days or more, and those never started.
		{{"--quiet=2", "--until=2026-12-06"},
		    "late,,,0,0,,,,0,0,never started,\nnever,,,0,0,,,,0,0,never started,\n"
		    "\"lab, \"\"east\"\"\",2026-11-20T08:00:00,2026-11-20T08:00:00,1,1,2026-11-20,1,16,0,0,read,\n"},
		{{"--quiet=16", "--machines", "--since=2026-12-01", "--until=2026-12-06"},
		    "late,,,0,0,,,,0,0,never started,\nnever,,,0,0,,,,0,0,never started,\n\"lab, \"\"east\"\"\",,2026-11-20T08:00:00,0,0,,,16,0,0,read,\n"},
		{{"--quiet=17", "--until=2026-12-06"}, "late,,,0,0,,,,0,0,never started,\nnever,,,0,0,,,,0,0,never started,\n"},
	};
	for (const Case &c : cases) {
		std::vector<std::string> args = c.args;
		args.push_back("--format=csv");
		if (std::find(args.begin(), args.end(), "--machines") == args.end() && args[0].rfind("--quiet", 0) != 0)
			args.push_back("--machines");
		SCOPED_TRACE(args[0] + " " + args[1]);
		Output run = Run(args);
		EXPECT_EQ(run.status, 0) << run.err;
		EXPECT_EQ(run.out, MACHINES_HEADER + c.rows);
	}
}

TEST_F(Machines, JsonHasEveryColumnNullsForNothingTextSaysNever)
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
	std::sort(keys.begin(), keys.end());
	EXPECT_EQ(keys, std::vector<std::string>({"busiest_day", "busiest_starts", "days", "days_since_last", "first_start",
			    "last_start", "machine", "night_starts", "reason", "starts", "state", "weekend_starts"}));
	EXPECT_EQ(rows[1]["machine"], "never");
	for (const char *key : {"first_start", "last_start", "busiest_day", "busiest_starts", "days_since_last", "reason"})
		EXPECT_TRUE(rows[1][key].is_null()) << key;
	EXPECT_EQ(rows[1]["starts"], 0);
	EXPECT_EQ(rows[1]["state"], "never started");
	// Saturday 08:00 is a weekend start; none is at night.
	EXPECT_EQ(rows[3]["weekend_starts"], 1);
	EXPECT_EQ(rows[3]["night_starts"], 0);
	EXPECT_EQ(rows[3]["state"], "read");
	EXPECT_EQ(rows[2]["machine"], "lab, \"east\"");
	EXPECT_EQ(rows[3]["busiest_day"], "2026-12-01");
	EXPECT_EQ(rows[3]["days_since_last"], 1);

	// In text the first start is blank, the last says never.
	Output text = Run({"--machines", "--until=2026-12-06"});
	size_t line = text.out.find("\nnever ");
	ASSERT_NE(line, std::string::npos) << text.out;
	std::string row = text.out.substr(line + 1, text.out.find('\n', line + 1) - line - 1);
	size_t last = text.out.find("last start");
	EXPECT_EQ(row.substr(last, 5), "never") << row;
	EXPECT_EQ(row.substr(5, last - 5).find_first_not_of(' '), std::string::npos) << row;
}

// Without --until the reference day is today, in local time: 23:30 UTC
// is the next day in Tokyo.
TEST_F(Machines, TheReferenceDayIsTodayInLocalTime)
{
	long long epoch = Epoch(At(2026, 12, 6, 23, 30, 0));
	for (const char *tz : {"UTC", "JST-9"}) {
		// The clock stopped as for tarvel, the sanitizer's allocator kept
		// off the stopped clock.
		Output run = Run({"--machines", "--format=csv"}, TarvelEnvironment(epoch, tz));
		EXPECT_EQ(run.status, 0) << run.err;
		EXPECT_NE(run.out.find("tie,2026-12-01T08:00:00,2026-12-05T08:00:00,5,3,2026-12-01,2," +
		    std::string(tz[0] == 'U' ? "1" : "2") + ",0,1,read,\n"), std::string::npos) << tz << ": " << run.out;
	}
}

// A row is made from the starts on or before the reference day alone;
// today, a machine with later starts is named once: its clock is ahead.
TEST_F(Machines, AClockAheadIsNamedAndItsLaterStartsLeftOut)
{
	long long epoch = Epoch(At(2026, 12, 6, 12, 0, 0));
	Output today = Run({"--machines", "--format=csv"}, TarvelEnvironment(epoch, "UTC"));
	EXPECT_EQ(today.status, 0) << today.err;
	EXPECT_NE(today.out.find("\nlate,,,0,0,,,,0,0,never started,\n"), std::string::npos) << today.out;
	EXPECT_EQ(today.err, "startlog: late: 1 start after today, left out: its clock may be ahead\n");
	Output until = Run({"--machines", "--format=csv", "--until=2026-12-06"});
	EXPECT_EQ(until.err, "");
	EXPECT_EQ(until.out, today.out);
}

TEST_F(Machines, CountsByHourAndQuietCounts)
{
	Output hours = Run({"--count=hour", "--format=csv", "--until=2026-12-06"});
	EXPECT_EQ(hours.out, "machine,period,starts\n\"lab, \"\"east\"\"\",08,1\ntie,08,3\ntie,09,1\ntie,10,1\n");
	Output quiet = Run({"--count=year", "--format=csv", "--quiet=2", "--until=2026-12-06"});
	EXPECT_EQ(quiet.out, "machine,period,starts\n\"lab, \"\"east\"\"\",2026,1\n");
}

TEST_F(Machines, BadValuesAreRefusedWithNothingWritten)
{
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

}  // namespace
