// startlog's listing and counts as their users run them: rows in time
// order in each format, the counts of a period, the log of the current
// folder, and a listing that stops at its first failed write.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "reader_helpers.h"

namespace {

// Runs the startlog program on small logs in a scratch folder and compares its output and exit
// status with text spelled out here. A test writes its logs with Log, hands the paths it returns
// to Startlog along with the options, and checks what was printed. Both fixtures add nothing to
// LogFolder, so their names only group the tests. The last test goes through a shell instead,
// because it needs a pipe that closes early and a trace of the reads.
class Listing : public LogFolder {};
class Counts : public LogFolder {};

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

	Output json = Startlog(dir.path(), {"--format=json", "office, \"east\"=" + pc1});
	EXPECT_EQ(json.status, 0);
	std::vector<nlohmann::json> rows;
	size_t from = 0;
	// Every line must be one JSON object: parse throws on anything else, which fails the test.
	for (size_t lf; (lf = json.out.find('\n', from)) != std::string::npos; from = lf + 1)
		rows.push_back(nlohmann::json::parse(json.out.substr(from, lf - from)));
	ASSERT_EQ(rows.size(), 3u);
	EXPECT_EQ(rows[1]["machine"], "office, \"east\"");
	EXPECT_EQ(rows[1]["start"], "2026-12-21T13:30:47");
	EXPECT_EQ(rows[1]["first_of_day"], false);
	EXPECT_EQ(rows[2]["first_of_day"], true);

	Output quoted = Startlog(dir.path(), {"--format=csv", "office, \"east\"=" + pc1});
	// The header's newline is at index 26, so a search from 27 finds the end of the first row.
	EXPECT_EQ(quoted.out.substr(0, quoted.out.find('\n', 27) + 1),
	    "machine,start,first_of_day\n\"office, \"\"east\"\"\",2026-12-21T07:58:12,true\n");
}

TEST_F(Listing, ThreeMachinesMergedInTimeOrderEachLogInItsOwn)
{
	std::string pc1 = Log("pc1", PC1), pc2 = Log("pc2", PC2);
	// A clock set back: the third log's starts keep their order.
	std::string pc3 = Log("pc3", Header("Tue", "Dec 22 2026", "09:00:00 AM") + "\r\n" +
	    Header("Mon", "Dec 21 2026", "01:30:47 PM"));
	// Of equal starts the log given first wins: pc1 before pc2 at 13:30:47. pc3's start on the
	// 21st waits behind its 09:00:00 on the 22nd, then comes out at once, ahead of pc2's 18:15:30.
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

	// Both ends of the window are inclusive, so one day given twice selects that whole day.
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

TEST_F(Counts, EachPeriodSummedOverTheLogsOfOneName)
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
		// pc2 is passed first, yet pc1's rows lead: the output goes by name, not by argument.
		Output run = Startlog(dir.path(), {"--format=csv", std::string("--count=") + c.period, pc2, pc1});
		EXPECT_EQ(run.status, 0);
		EXPECT_EQ(run.out, "machine,period,starts\n" + c.rows);
	}
}

// No file given: ./StartLog.txt, the machine named by the current folder.
TEST_F(Listing, WithoutAFileTheLogInTheCurrentFolder)
{
	Log("here", PC1);
	Output run = Startlog(dir.file("here"), {"--format=csv", "--count=year"});
	EXPECT_EQ(run.status, 0);
	EXPECT_EQ(run.out, "machine,period,starts\nhere,2026,3\n");
}

// With SIGPIPE ignored, a listing stops at its first failed write.
TEST_F(Listing, StopsAtItsFirstFailedWrite)
{
	std::string days;
	for (int i = 0; i < 200000; i++)
		days += Time("09:00:00 AM");
	std::string log = Log("l", Header("Tue", "Dec 22 2026", "08:00:00 AM") + days);
	// An ignored SIGPIPE is inherited through exec, so once head has left, a write returns an
	// error instead of killing the program. With -y strace prints the path behind each descriptor,
	// which lets grep count the reads of the log alone.
	RunResult run = RunProgram("/bin/sh", dir.path(), {"-c",
	    "trap '' PIPE; strace -f -y -e trace=read -o reads " + std::string(STARTLOG) + " --format=csv " + log +
		" 2>err | head -1 >/dev/null; grep -c 'StartLog.txt>' reads"});
	// 48 reads would take the whole log.
	EXPECT_LT(std::atoi(run.out.c_str()), 5) << "reads of the log: " << run.out;
	EXPECT_NE(ReadFile(dir.file("err")).find("cannot write"), std::string::npos);
}

}  // namespace
