// A fleet's logs as startlog names and reads them: machine names as
// written, a machine's folder that cannot be listed, and 20,000 logs in
// bounded files and memory.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <string>
#include <tuple>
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

// A machine's folder that nobody may list is said, as a log that cannot
// be read is, and shown, its row empty: the answer is given, some input
// not read; lost+found, root's own on every ext4
// share, is no machine's and is passed over.  Modes do not stop root: run
// as nobody then, a copy of startlog that nobody can reach.
TEST_F(FleetNames, AMachinesFolderThatCannotBeListedIsSaid)
{
	Log("pc1", PC1);
	Log("pc2", PC2);
	mkdir(dir.file("lost+found").c_str(), 0700);
	for (const char *closed : {"pc2", "lost+found"})
		ASSERT_EQ(chmod(dir.file(closed).c_str(), 0), 0);
	ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
	std::string startlog = dir.file("startlog"), err = dir.file("err");
	WriteFile(startlog, ReadFile(STARTLOG));
	WriteFile(err, "");
	ASSERT_EQ(chmod(startlog.c_str(), 0755), 0);
	ASSERT_EQ(chmod(err.c_str(), 0666), 0);
	RunResult run = RunProgram(startlog, dir.path(), {"--machines", "--format=csv", "--until=2026-12-22", "."}, {}, [&] {
		int fd = open(err.c_str(), O_WRONLY | O_TRUNC);
		dup2(fd, STDERR_FILENO);
		close(fd);
		if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
			_exit(99);
	});
	EXPECT_EQ(run.status, 2);
	EXPECT_EQ(ReadFile(err), "startlog: ./pc2: " + std::string(strerror(EACCES)) + "\n");
	EXPECT_NE(run.out.find("\npc1,2026-12-21T07:58:12,2026-12-22T08:02:55,3,2,"), std::string::npos) << run.out;
	EXPECT_NE(run.out.find("\npc2,,,0,0,,,,0,0,unreadable," + std::string(strerror(EACCES)) + "\n"), std::string::npos) << run.out;
	EXPECT_EQ(run.out.find("lost+found"), std::string::npos) << run.out;
	for (const char *closed : {"pc2", "lost+found"})
		chmod(dir.file(closed).c_str(), 0755);
}

// 20,000 logs, named by --files0-from: listed in time order with ties by
// their order, and counted by machine, in 256 open files and 512 MiB.
// Each of a machine's logs holds a second of its own (a second two of
// them hold is one start); the three machines share their seconds.
TEST_F(FleetLimits, TwentyThousandLogsInBoundedFilesAndMemory)
{
	const int LOGS = 20000;
	std::string list;
	std::vector<std::tuple<int, int, int, int>> starts;  // hour, minute, second, machine
	long at_one = 0;  // starts in the hour from 01:00
	for (int i = 0; i < LOGS; i++) {
		// Three machines' worth of names, so counts sum logs of one name.
		std::string path = Log(std::string("m").append(std::to_string(i)), "");
		int j = i / 3, hour = 1 + j % 7, minute = j / 7 % 60, second = j / 420 % 60;
		char header[64];
		std::snprintf(header, sizeof header, "%02d:%02d:%02d AM", hour, minute, second);
		WriteFile(dir.file(path), Header("Tue", "Dec 22 2026", header));
		list += "pc" + std::to_string(i % 3) + "=" + path + std::string(1, '\0');
		starts.emplace_back(hour, minute, second, i % 3);
		at_one += hour == 1;
	}
	WriteFile(dir.file("list"), list);
	std::sort(starts.begin(), starts.end());
	std::string rows = "machine,start,first_of_day\n";
	for (const auto &[hour, minute, second, machine] : starts) {
		char row[64];
		std::snprintf(row, sizeof row, "pc%d,2026-12-22T%02d:%02d:%02d,true\n", machine, hour, minute, second);
		rows += row;
	}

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
	EXPECT_NE(hours.find("data-weekday=\"Tue\" data-hour=\"1\" data-starts=\"" + std::to_string(at_one) + "\""),
	    std::string::npos);
}

}  // namespace
