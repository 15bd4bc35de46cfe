// A machine's history in several logs: its log, a DOS log beside it, the
// copies set aside when its log began afresh, or two machines under one
// name.  They are read as one log, a start that two of them hold once.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fleet.h"
#include "reader_helpers.h"

namespace {

// A start as the tests write it: "2026-12-21 08:00:00", with "*" after it
// when it is a header.
std::string Written(const Start &start)
{
	char text[64];
	std::snprintf(text, sizeof text, "%s %02d:%02d:%02d%s", DateText(start.day).c_str(), start.hour, start.minute,
	    start.second, start.first_of_day ? "*" : "");
	return text;
}

const std::string MON = Header("Mon", "Dec 21 2026", "08:00:00 AM"), TUE = Header("Tue", "Dec 22 2026", "08:00:00 AM"),
		  WED = Header("Wed", "Dec 23 2026", "09:00:00 AM"), THU = Header("Thu", "Dec 24 2026", "07:00:00 AM");

class History : public LogFolder {
protected:
	// Every start of one machine made of the logs, as readMachine hands
	// them on.
	std::vector<std::string> Read(const std::vector<std::string> &logs, std::string *said = nullptr)
	{
		std::vector<Input> inputs;
		Machine machine{"m", {}};
		for (size_t i = 0; i < logs.size(); i++) {
			std::string path = dir.file("log" + std::to_string(i) + ".txt");
			WriteFile(path, logs[i]);
			inputs.push_back({path, "m"});
			machine.logs.push_back(i);
		}
		std::string told;
		auto tell = [&](const std::string &what) { told += what + "\n"; };
		Logs read(inputs, tell, tell);
		std::vector<std::string> starts;
		std::vector<Logs::Reading> readings;
		read.readMachine(machine, [&](const Start &start) { starts.push_back(Written(start)); }, &readings);
		EXPECT_EQ(readings, std::vector<Logs::Reading>(logs.size(), Logs::Whole));
		if (said != nullptr)
			*said = told;
		else
			EXPECT_EQ(told, "");
		return starts;
	}
};

// The rule: at each second, as many starts as the log that holds the most
// of them.
TEST_F(History, ASecondTwoLogsHoldIsOneStart)
{
	struct Case {
		const char *name;
		std::vector<std::string> logs;
		std::vector<std::string> starts;
	};
	const Case cases[] = {
	    {"one log, in its own order, a clock set back and all",
		{WED + "\r\n" + MON}, {"2026-12-23 09:00:00*", "2026-12-21 08:00:00*"}},
	    {"a copy set aside and the log that began afresh after it",
		{MON + "\r\n" + TUE, WED + "\r\n" + THU},
		{"2026-12-21 08:00:00*", "2026-12-22 08:00:00*", "2026-12-23 09:00:00*", "2026-12-24 07:00:00*"}},
	    {"two clones: their common past once, then each its own",
		{MON + "\r\n" + TUE + Time("10:00:00 AM"), MON + "\r\n" + TUE + Time("11:00:00 AM")},
		{"2026-12-21 08:00:00*", "2026-12-22 08:00:00*", "2026-12-22 10:00:00", "2026-12-22 11:00:00"}},
	    {"two starts in one second of one log are two, and the other log's one of them is one of them",
		{MON + Time("08:00:00 AM"), MON + "\r\n" + TUE},
		{"2026-12-21 08:00:00*", "2026-12-21 08:00:00", "2026-12-22 08:00:00*"}},
	    {"the log that holds most of a second gives its starts, whichever log it is",
		{MON + "\r\n" + TUE, MON + Time("08:00:00 AM")},
		{"2026-12-21 08:00:00*", "2026-12-21 08:00:00", "2026-12-22 08:00:00*"}},
	    {"a log out of time order: its seconds found wherever they are",
		{WED + "\r\n" + MON + "\r\n" + TUE, MON + "\r\n" + WED},
		{"2026-12-21 08:00:00*", "2026-12-22 08:00:00*", "2026-12-23 09:00:00*"}},
	    {"three logs, each sharing a part with another",
		{MON, MON + "\r\n" + TUE, TUE + "\r\n" + WED + "\r\n" + THU},
		{"2026-12-21 08:00:00*", "2026-12-22 08:00:00*", "2026-12-23 09:00:00*", "2026-12-24 07:00:00*"}},
	    {"the same second a header in one log and a time line in the other: the first log's kind",
		{MON + Time("09:00:00 AM"), Header("Mon", "Dec 21 2026", "09:00:00 AM")},
		{"2026-12-21 08:00:00*", "2026-12-21 09:00:00"}},
	    {"an empty log and a log", {"", MON}, {"2026-12-21 08:00:00*"}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(Read(c.logs), c.starts);
	}
}

// A log's lines that are no log's are said of that log, in the order the
// logs are read, and its starts still counted once with the others'.
TEST_F(History, EachLogSaysItsOwnLines)
{
	std::string said;
	std::vector<std::string> starts = Read({MON + "junk\r\n", "more junk\r\n" + MON + "\r\n" + TUE}, &said);
	EXPECT_EQ(starts, (std::vector<std::string>{"2026-12-21 08:00:00*", "2026-12-22 08:00:00*"}));
	size_t first = said.find("log0.txt:2:"), second = said.find("log1.txt:1:");
	EXPECT_NE(first, std::string::npos) << said;
	EXPECT_NE(second, std::string::npos) << said;
	EXPECT_LT(first, second) << said;
}

// Every output counts a machine's starts alike: the listing, the counts,
// the records and the pictures of a reinstalled machine (its old history
// set aside) and of two clones under one name.
TEST_F(History, EveryOutputCountsAStartOnce)
{
	mkdir(dir.file("share").c_str(), 0755);
	Log("share/pc", WED + "\r\n" + THU);
	mkdir(dir.file("share/pc/earlier").c_str(), 0755);
	WriteFile(dir.file("share/pc/earlier/StartLog-aaaaaaaaaaaa.txt"), MON + "\r\n" + TUE + "\r\n" + WED);
	Log("clone-a", MON + "\r\n" + TUE + Time("10:00:00 AM"));
	Log("clone-b", MON + "\r\n" + TUE + Time("11:00:00 AM"));
	std::vector<std::string> logs = {"share", "clone=clone-a/StartLog.txt", "clone=clone-b/StartLog.txt"};
	auto run = [&](std::vector<std::string> args) {
		args.insert(args.end(), logs.begin(), logs.end());
		Output run = Startlog(dir.path(), args, nullptr, {"TZ=UTC"});
		EXPECT_EQ(run.status, 0) << run.err;
		return run.out;
	};
	EXPECT_EQ(run({"--format=csv"}), "machine,start,first_of_day\n"
					 "pc,2026-12-21T08:00:00,true\n"
					 "clone,2026-12-21T08:00:00,true\n"
					 "pc,2026-12-22T08:00:00,true\n"
					 "clone,2026-12-22T08:00:00,true\n"
					 "clone,2026-12-22T10:00:00,false\n"
					 "clone,2026-12-22T11:00:00,false\n"
					 "pc,2026-12-23T09:00:00,true\n"
					 "pc,2026-12-24T07:00:00,true\n");
	EXPECT_EQ(run({"--format=csv", "--count=year"}), "machine,period,starts\nclone,2026,4\npc,2026,4\n");
	std::string machines = run({"--machines", "--format=csv", "--until=2026-12-24"});
	EXPECT_NE(machines.find("\npc,2026-12-21T08:00:00,2026-12-24T07:00:00,4,4,"), std::string::npos) << machines;
	EXPECT_NE(machines.find("\nclone,2026-12-21T08:00:00,2026-12-22T11:00:00,4,2,2026-12-22,3,"), std::string::npos)
	    << machines;
	run({"--calendar=c.svg", "--calendar-hours=h.svg", "--until=2026-12-24"});
	std::string calendar = ReadFile(dir.file("c.svg")), hours = ReadFile(dir.file("h.svg"));
	EXPECT_NE(calendar.find("data-date=\"2026-12-22\" data-starts=\"3\""), std::string::npos) << calendar;
	EXPECT_NE(calendar.find("data-date=\"2026-12-23\" data-starts=\"1\""), std::string::npos) << calendar;
	EXPECT_NE(hours.find("data-weekday=\"Tue\" data-hour=\"8\" data-starts=\"2\""), std::string::npos) << hours;
}

}  // namespace
