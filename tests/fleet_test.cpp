// A fleet's logs as startlog names and reads them: machine names as
// written, and 20,000 logs in bounded files and memory.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "reader_helpers.h"

namespace {

class FleetNames : public LogFolder {};
class FleetLimits : public LogFolder {};

// Machine names: a folder with "=" in its name is a file, and a machine
// folder reached by a symbolic link keeps the name it was given.
TEST_F(FleetNames, MachineNamesAsWritten)
{
	std::string log = Log("a=b", Header("Tue", "Dec 22 2026", "08:00:00 AM"));
	Log("data", "");
	std::string target = Log("data/3f9a", Header("Tue", "Dec 22 2026", "09:00:00 AM"));
	ASSERT_EQ(symlink("data/3f9a", dir.file("office-pc").c_str()), 0);
	Output run = Startlog(dir.path(), {"--format=csv", log, "office-pc/StartLog.txt"});
	EXPECT_EQ(run.status, 0) << run.err;
	EXPECT_EQ(run.out, "machine,start,first_of_day\na=b,2026-12-22T08:00:00,true\noffice-pc,2026-12-22T09:00:00,true\n");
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

}  // namespace
