// A share that every machine of a fleet may write, read as one of them
// would spoil it: links and hard links to another machine's log, a link
// out of the share, a FIFO or a folder in a log's place, a sparse log, a
// log that flips between two days, names that move a terminal, and more
// machines than the outputs hold.  Each machine's answer is given
// whatever another's folder holds.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "reader_helpers.h"

namespace {

class HostileShare : public LogFolder {
public:
	std::string share_ = "share";  // the fleet's folder, from dir

	// The fleet: web-01 and web-02, each with a log of its own.
	void SetUpShare(const std::string &share = "share")
	{
		share_ = share;
		mkdir(dir.file(share_).c_str(), 0755);
		Log(share_ + "/web-01", PC1);
		Log(share_ + "/web-02", PC2);
	}
	std::string Share(const std::string &name) { return dir.file(share_ + "/" + name); }
	// Its machines up to 2026-12-22 as a text table.
	Output Machines(std::vector<std::string> more = {})
	{
		std::vector<std::string> args = {"--machines", "--until=2026-12-22"};
		args.insert(args.end(), more.begin(), more.end());
		args.push_back(share_);
		return Startlog(dir.path(), args);
	}
	// The row of a machine in a text table, from its name to its end.
	static std::string Row(const std::string &table, const std::string &machine)
	{
		size_t at = table.find("\n" + machine + " ");
		return at == std::string::npos ? "" : table.substr(at + 1, table.find('\n', at + 1) - at - 1);
	}
};

// What a peer may put in its own folder, and what each run must say: no
// machine hidden, the planted file not followed or marked, the others'
// rows as they are, exit 2 (an answer, some input not read).
TEST_F(HostileShare, WhatAPeerPlantsHidesNoMachine)
{
	struct Case {
		const char *name;
		std::function<void(HostileShare &)> plant;
		const char *row;      // what 00-hostile's row holds: its state, then the reason
		const char *said;     // in what standard error says
		bool web02_marked;    // web-02's row marked as shared
		int status = 2;       // 0 when every log was read
	};
	const Case cases[] = {
	    {"a link to another machine's log",
		[](HostileShare &t) {
			mkdir(t.Share("00-hostile").c_str(), 0755);
			symlink("../web-02/StartLog.txt", t.Share("00-hostile/StartLog.txt").c_str());
		},
		"refused +a link, not followed", "00-hostile/StartLog.txt: a link, not followed: not read", false},
	    {"a hard link to another machine's log",
		[](HostileShare &t) {
			mkdir(t.Share("00-hostile").c_str(), 0755);
			link(t.Share("web-02/StartLog.txt").c_str(), t.Share("00-hostile/StartLog.txt").c_str());
		},
		"read +shared with web-02", "one file in the folders of 00-hostile and web-02: read for each", true, 0},
	    {"a machine folder that links out of the share",
		[](HostileShare &t) {
			mkdir(t.Share("../outside").c_str(), 0700);
			WriteFile(t.Share("../outside/StartLog.txt"), PC1);
			symlink("../outside", t.Share("00-hostile").c_str());
		},
		"refused +a link, not followed", "/00-hostile: a link, not followed: not read", false},
	    {"a FIFO in the log's place",
		[](HostileShare &t) {
			mkdir(t.Share("00-hostile").c_str(), 0755);
			mkfifo(t.Share("00-hostile/StartLog.txt").c_str(), 0644);
		},
		"refused +not a regular file", "00-hostile/StartLog.txt: not a regular file: not read", false},
	    {"a folder in the log's place",
		[](HostileShare &t) { mkdir(t.Share("00-hostile").c_str(), 0755), mkdir(t.Share("00-hostile/StartLog.txt").c_str(), 0755); },
		"refused +not a regular file", "00-hostile/StartLog.txt: not a regular file: not read", false},
	    {"a sparse log of 3 TB",
		[](HostileShare &t) {
			mkdir(t.Share("00-hostile").c_str(), 0755);
			int fd = open(t.Share("00-hostile/StartLog.txt").c_str(), O_WRONLY | O_CREAT, 0644);
			(void)!write(fd, PC1.data(), PC1.size());
			(void)!ftruncate(fd, 3LL << 40);
			close(fd);
		},
		"refused +larger than --max-log-size", "larger than --max-log-size (3,298,534,883,328 bytes): not read", false},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		SetUpShare("case-" + std::to_string(&c - cases));
		c.plant(*this);
		Output run = Machines();
		EXPECT_EQ(run.status, c.status) << run.err;
		EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
		std::string web02 = Row(run.out, "web-02");
		EXPECT_NE(web02.find("Tue 2026-12-22 18:15:30"), std::string::npos) << run.out;
		EXPECT_EQ(web02.find("shared") != std::string::npos, c.web02_marked) << run.out;
		EXPECT_TRUE(std::regex_search(Row(run.out, "00-hostile"), std::regex(c.row))) << run.out;
		EXPECT_NE(Row(run.out, "web-01").find("Tue 2026-12-22 08:02:55"), std::string::npos) << run.out;
		// What a refused file holds is never published under its name.
		if (c.status == 2)
			EXPECT_EQ(Row(run.out, "00-hostile").find("2026-12-2"), std::string::npos) << run.out;
	}
}

// A machine's set-aside logs, in earlier/ beside its log, as a peer may
// spoil them: none followed out of the folder, no more than 16 read and
// the rest counted, no more read than --max-log-size in all, what is no
// set-aside log passed over.  Its own log is read whatever earlier/ holds.
TEST_F(HostileShare, WhatAPeerPutsAmongItsSetAsideLogs)
{
	// 00-hostile's own log starts on Dec 22; what it set aside on Dec 21.
	const std::string own = Header("Tue", "Dec 22 2026", "10:00:00 AM");
	const std::string old = Header("Mon", "Dec 21 2026", "06:00:00 AM");
	struct Case {
		const char *name;
		std::function<void(HostileShare &)> plant;
		const char *row;   // 00-hostile's row from its first start to its end
		const char *said;  // in what standard error says, or "" for nothing
		int status;
		const char *limit = "--max-log-size=64M";
	};
	auto earlier = [](HostileShare &t) { mkdir(t.Share("00-hostile/earlier").c_str(), 0755); };
	// A day's header and that many time lines, 62 bytes each.
	auto day = [](const char *weekday, const char *date, int times) {
		std::string log = Header(weekday, date, "06:00:00 AM");
		for (int i = 0; i < times; i++)
			log += Time("07:00:00 AM");
		return log;
	};
	const Case cases[] = {
	    {"a set-aside log",
		[&](HostileShare &t) { earlier(t), WriteFile(t.Share("00-hostile/earlier/StartLog-aaaaaaaaaaaa.txt"), old); },
		"^Mon 2026-12-21 06:00:00 +Tue 2026-12-22 10:00:00 +2 +2 .* read *$", "", 0},
	    {"set-aside logs named in another case",
		[&](HostileShare &t) { earlier(t), WriteFile(t.Share("00-hostile/earlier/STARTLOG-AAAAAAAAAAAA.TXT"), old); },
		"^Mon 2026-12-21 06:00:00 +Tue 2026-12-22 10:00:00 +2 +2 .* read *$", "", 0},
	    {"earlier/, a link to another machine's folder",
		[](HostileShare &t) { symlink("../web-02", t.Share("00-hostile/earlier").c_str()); },
		"^Tue 2026-12-22 10:00:00 .* read +a log a link, not followed$", "00-hostile/earlier: a link, not followed: not read",
		2},
	    {"a set-aside log, a link to another machine's log",
		[](HostileShare &t) {
			mkdir(t.Share("00-hostile/earlier").c_str(), 0755);
			symlink("../../web-02/StartLog.txt", t.Share("00-hostile/earlier/StartLog-aaaaaaaaaaaa.txt").c_str());
		},
		"^Tue 2026-12-22 10:00:00 .* read +a log a link, not followed$",
		"00-hostile/earlier/StartLog-aaaaaaaaaaaa.txt: a link, not followed: not read", 2},
	    {"a FIFO as a set-aside log",
		[&](HostileShare &t) { earlier(t), mkfifo(t.Share("00-hostile/earlier/StartLog-aaaaaaaaaaaa.txt").c_str(), 0644); },
		"^Tue 2026-12-22 10:00:00 .* read +a log not a regular file$",
		"00-hostile/earlier/StartLog-aaaaaaaaaaaa.txt: not a regular file: not read", 2},
	    {"17 set-aside logs: the first 16 by name read, the last counted",
		[&](HostileShare &t) {
			earlier(t);
			char name[64];
			for (int i = 1; i <= 16; i++) {
				std::snprintf(name, sizeof name, "00-hostile/earlier/StartLog-%012d.txt", i);
				WriteFile(t.Share(name), Header("Mon", "Dec 21 2026", "06:00:00 AM") + Time("07:00:00 AM"));
			}
			// The one left out would be the first start.
			WriteFile(t.Share("00-hostile/earlier/StartLog-zzzzzzzzzzzz.txt"), Header("Sun", "Dec 20 2026", "06:00:00 AM"));
		},
		"^Mon 2026-12-21 06:00:00 +Tue 2026-12-22 10:00:00 +3 +2 .* read +1 set-aside log past the 16 read$",
		"00-hostile/earlier: 1 set-aside log past the 16 read: not read", 2},
	    {"set-aside logs over --max-log-size in all: those that fit read in name order, the rest refused",
		[&](HostileShare &t) {
			earlier(t);
			WriteFile(t.Share("00-hostile/earlier/StartLog-aaaaaaaaaaaa.txt"), day("Sun", "Dec 20 2026", 31));
			// 2,976 bytes past the 4,096 with the 62 and 1,984 before it;
			// it would be the first start.
			WriteFile(t.Share("00-hostile/earlier/StartLog-bbbbbbbbbbbb.txt"), day("Sat", "Dec 19 2026", 47));
			WriteFile(t.Share("00-hostile/earlier/StartLog-cccccccccccc.txt"), day("Mon", "Dec 21 2026", 15));
		},
		"^Sun 2026-12-20 06:00:00 +Tue 2026-12-22 10:00:00 +49 +3 .* read +a log over --max-log-size with its "
		"machine's logs before it$",
		"00-hostile/earlier/StartLog-bbbbbbbbbbbb.txt: over --max-log-size with its machine's logs before it "
		"(2,976 bytes): not read",
		2, "--max-log-size=4K"},
	    {"what is no set-aside log in earlier/ passed over",
		[&](HostileShare &t) {
			earlier(t);
			WriteFile(t.Share("00-hostile/earlier/notes.txt"), old);
			WriteFile(t.Share("00-hostile/earlier/StartLog.txt"), old);
			WriteFile(t.Share("00-hostile/earlier/StartLog-aaaaaaaaaaaa.tmp"), old);
			mkdir(t.Share("00-hostile/earlier/earlier").c_str(), 0755);
			WriteFile(t.Share("00-hostile/earlier/earlier/StartLog-aaaaaaaaaaaa.txt"), old);
		},
		"^Tue 2026-12-22 10:00:00 .* read *$", "", 0},
	    {"a file named earlier",
		[&](HostileShare &t) { WriteFile(t.Share("00-hostile/earlier"), old); },
		"^Tue 2026-12-22 10:00:00 .* read *$", "", 0},
	    {"set-aside logs in another machine's folder are its own",
		[&](HostileShare &t) { mkdir(t.Share("web-02/earlier").c_str(), 0755), WriteFile(t.Share("web-02/earlier/StartLog-aaaaaaaaaaaa.txt"), old); },
		"^Tue 2026-12-22 10:00:00 .* read *$", "", 0},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		SetUpShare("set-aside-" + std::to_string(&c - cases));
		Log(share_ + "/00-hostile", own);
		c.plant(*this);
		Output run = Machines({"--format=text", c.limit});
		EXPECT_EQ(run.status, c.status) << run.err;
		if (*c.said != '\0')
			EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
		else
			EXPECT_EQ(run.err, "");
		std::string row = Row(run.out, "00-hostile");
		row = row.substr(std::min(row.find_first_not_of(' ', sizeof "00-hostile" - 1), row.size()));
		EXPECT_TRUE(std::regex_search(row, std::regex(c.row))) << run.out;
		// What a peer put there is never read as 00-hostile's.
		EXPECT_EQ(row.find("18:15:30"), std::string::npos) << run.out;
		EXPECT_NE(Row(run.out, "web-02").find("Tue 2026-12-22 18:15:30"), std::string::npos) << run.out;
	}
}

// Set-aside logs past the 16 read are each a log not read, in the metrics
// as in the table; the work stays bounded whatever earlier/ holds.
TEST_F(HostileShare, SetAsideLogsPastTheMostReadAreCounted)
{
	SetUpShare();
	mkdir(Share("web-01/earlier").c_str(), 0755);
	for (int i = 0; i < 500; i++)
		WriteFile(Share("web-01/earlier/notes-" + std::to_string(i)), "x");
	for (int i = 0; i < 18; i++)
		WriteFile(Share("web-01/earlier/StartLog-" + std::to_string(100000000000 + i) + ".txt"), PC1);
	Output metrics = Startlog(dir.path(), {"--format=prometheus", "share"});
	EXPECT_EQ(metrics.status, 2) << metrics.err;
	EXPECT_EQ(metrics.err, "startlog: share/web-01/earlier: 2 set-aside logs past the 16 read: not read\n");
	EXPECT_TRUE(std::regex_search(metrics.out, std::regex("\ntarvel_logs_unreadable\\{[^}]*\\} 2\n"))) << metrics.out;
	// PC1's three starts, once for all its copies.
	EXPECT_TRUE(std::regex_search(metrics.out, std::regex("\ntarvel_starts_total\\{[^}]*machine=\"web-01\"\\} 3\n")))
	    << metrics.out;
}

// The pictures and the metrics are written for the rest when one machine's
// log is a FIFO or a folder: no "give it a file" for the whole fleet.
TEST_F(HostileShare, OneBadFileStopsNoPicture)
{
	SetUpShare();
	mkdir(Share("00-fifo").c_str(), 0755);
	mkfifo(Share("00-fifo/StartLog.txt").c_str(), 0644);
	mkdir(Share("01-folder").c_str(), 0755);
	mkdir(Share("01-folder/StartLog.txt").c_str(), 0755);
	Output drawn = Startlog(dir.path(), {"--until=2026-12-22", "--calendar=c.svg", "--calendar-hours=h.svg", "share"});
	EXPECT_EQ(drawn.status, 2) << drawn.err;
	EXPECT_NE(ReadFile(dir.file("c.svg")).find("web-02"), std::string::npos);
	EXPECT_NE(ReadFile(dir.file("h.svg")).find("web-01"), std::string::npos);
	Output metrics = Startlog(dir.path(), {"--format=prometheus", "share"});
	EXPECT_EQ(metrics.status, 2) << metrics.err;
	EXPECT_NE(metrics.out.find("machine=\"web-02\"}"), std::string::npos) << metrics.out;
}

// A log over the limit, found in a folder, is refused; the same log named
// by the admin is read whole.
TEST_F(HostileShare, ALogOverTheLimitIsReadOnlyWhenNamed)
{
	SetUpShare();
	std::string big;
	for (int i = 0; i < 40; i++)
		big += PC2;
	WriteFile(Share("web-02/StartLog.txt"), big);
	Output found = Machines({"--max-log-size=1K"});
	EXPECT_EQ(found.status, 2) << found.err;
	EXPECT_NE(Row(found.out, "web-02").find("refused        larger than --max-log-size"), std::string::npos) << found.out;
	EXPECT_NE(Row(found.out, "web-01").find("08:02:55"), std::string::npos) << found.out;
	Output named = Startlog(dir.path(), {"--machines", "--until=2026-12-22", "--max-log-size=1K", "share/web-02/StartLog.txt"});
	EXPECT_EQ(named.status, 0) << named.err;
	EXPECT_NE(named.out.find(" 120 "), std::string::npos) << named.out;
	for (const char *bad : {"--max-log-size=0", "--max-log-size=12Q", "--max-log-size=K", "--max-machines=1K"})
		EXPECT_EQ(Startlog(dir.path(), {bad, "share"}).status, 1) << bad;
}

// A log is read as it was when opened: what is appended while it is read
// is left for the next run.
TEST_F(HostileShare, ALogIsReadUpToTheSizeItHadWhenOpened)
{
	// A FIFO named by the admin stands in for standard input: no bound.
	// A regular file grows behind the reader: a child appends while
	// startlog lists it slowly into a full pipe.
	std::string log;
	for (int day = 1; day <= 28; day++) {
		char date[32];
		std::snprintf(date, sizeof date, "Feb %02d 2026", day);
		static const char *const WEEKDAYS[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
		log += Header(WEEKDAYS[(day - 1) % 7], date, "08:00:00 AM");
		for (int i = 0; i < 2000; i++)
			log += Time("09:00:00 AM");
		log += "\r\n";
	}
	std::string path = Log("grows", log);
	int fds[2];
	ASSERT_EQ(pipe(fds), 0);
	pid_t child = fork();
	if (child == 0) {
		close(fds[0]);
		dup2(fds[1], STDOUT_FILENO);
		execl(STARTLOG, "startlog", "--format=csv", dir.file(path).c_str(), (char *)nullptr);
		_exit(127);
	}
	close(fds[1]);
	// The first block read, the log doubles.
	char first[4096];
	ssize_t began = read(fds[0], first, sizeof first);
	ASSERT_GT(began, 0);
	{
		FILE *more = std::fopen(dir.file(path).c_str(), "ab");
		for (int i = 0; i < 20; i++)
			std::fwrite(log.data(), 1, log.size(), more);
		std::fclose(more);
	}
	char buffer[65536];
	ssize_t got;
	std::string rest(first, (size_t)began);
	while ((got = read(fds[0], buffer, sizeof buffer)) > 0)
		rest.append(buffer, (size_t)got);
	close(fds[0]);
	int status;
	waitpid(child, &status, 0);
	size_t lines = 0;
	for (char c : rest)
		lines += c == '\n';
	EXPECT_EQ(lines, 1 + 28 * 2001u);
}

// Names reach standard error escaped: no folder name moves the admin's
// terminal, and two names never read alike.
TEST_F(HostileShare, NamesOnStandardErrorAreEscaped)
{
	SetUpShare();
	const std::string names[] = {"zz\r\x1b[2K\x1b[1A\x1b[2K\x1b]0;all fine\a", "mm\xc2\x9b" "2J", "pc\\x1b", "pc\x1b"};
	for (const std::string &name : names) {
		mkdir(Share(name).c_str(), 0755);
		mkfifo(Share(name + "/StartLog.txt").c_str(), 0644);
	}
	Output run = Machines();
	EXPECT_EQ(run.status, 2);
	for (unsigned char c : run.err + run.out)
		EXPECT_TRUE(c >= 0x20 ? c != 0x7f : c == '\n') << (int)c;
	EXPECT_EQ(run.err.find("\xc2\x9b"), std::string::npos) << run.err;
	EXPECT_NE(run.err.find("share/pc\\\\x1b/StartLog.txt"), std::string::npos) << run.err;
	EXPECT_NE(run.err.find("share/pc\\x1b/StartLog.txt"), std::string::npos) << run.err;
	EXPECT_NE(run.err.find("share/zz\\r\\x1b[2K"), std::string::npos) << run.err;
}

// More machines than the outputs hold: the folders without a log go
// first, then those that started last; never one the inventory names.
TEST_F(HostileShare, MachinesBeyondTheLimitAreLeftOutAndCounted)
{
	SetUpShare();
	for (int i = 0; i < 30; i++)
		mkdir(Share("empty-" + std::to_string(i)).c_str(), 0755);
	WriteFile(dir.file("inventory"), "empty-7\nweb-02\n");
	Output metrics = Startlog(dir.path(), {"--format=prometheus", "--max-machines=2", "--inventory=inventory", "share"});
	EXPECT_EQ(metrics.status, 0) << metrics.err;
	EXPECT_NE(metrics.out.find("/share\"} 30\n", metrics.out.find("\ntarvel_machines_left_out{")), std::string::npos)
	    << metrics.out;
	EXPECT_NE(metrics.out.find("machine=\"empty-7\""), std::string::npos) << metrics.out;
	EXPECT_NE(metrics.out.find("machine=\"web-02\""), std::string::npos) << metrics.out;
	EXPECT_EQ(metrics.out.find("machine=\"web-01\""), std::string::npos) << metrics.out;
	// Without an inventory: the two that started, the quieter first kept
	// over the folders without a log.
	Output page = Startlog(dir.path(), {"--report=r.html", "--max-machines=1", "share"});
	EXPECT_EQ(page.status, 0) << page.err;
	std::string html = ReadFile(dir.file("r.html"));
	EXPECT_NE(html.find("data-machine=\"web-01\""), std::string::npos);
	EXPECT_EQ(html.find("data-machine=\"web-02\""), std::string::npos);
	EXPECT_NE(html.find("31 machines left out"), std::string::npos);
}

// A log that flips between two days, named as a file and read whole,
// costs what two days do, whatever its length.
TEST_F(HostileShare, ALogThatFlipsBetweenTwoDaysIsReadInBoundedMemory)
{
	std::string pair = Header("Mon", "Dec 21 2026", "07:58:12 AM") + Header("Tue", "Dec 22 2026", "08:02:55 AM");
	std::string block;
	for (int i = 0; i < 8192; i++)
		block += pair;
	std::string path = Log("flips", "");
	{
		FILE *file = std::fopen(dir.file(path).c_str(), "wb");
		for (int i = 0; i < 200; i++)  // 200 MB
			std::fwrite(block.data(), 1, block.size(), file);
		std::fclose(file);
	}
	for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
		 {"--format=prometheus"}, {"--report=r.html"}, {"--calendar=c.svg"}, {"--machines"}}) {
		args.push_back("--until=2026-12-22");
		if (args[0] == "--format=prometheus")
			args.pop_back();
		args.push_back(path);
		Output run = Startlog(dir.path(), args, Limits(48 * MiB));
		EXPECT_EQ(run.status, 0) << args[0] << ": " << run.err;
	}
}

}  // namespace

// A share not mounted, empty, or whose every log is refused: no answer,
// and every output stays byte for byte as it was, so the monitoring sees
// stale files, never an empty fleet.
TEST(NoLogRead, ReplacesNoOutput)
{
	struct Share {
		const char *name;
		std::function<void(const std::string &)> make;
		const char *said;
	};
	const Share shares[] = {
	    {"not mounted", [](const std::string &) {}, "holds no machine's log: is the share mounted?"},
	    {"machines without logs",
		[](const std::string &share) {
			mkdir((share + "/pc1").c_str(), 0755);
			mkdir((share + "/pc2").c_str(), 0755);
		},
		"holds no machine's log: is the share mounted?"},
	    {"every log refused",
		[](const std::string &share) {
			mkdir((share + "/pc1").c_str(), 0755);
			mkfifo((share + "/pc1/StartLog.txt").c_str(), 0644);
			mkdir((share + "/pc2").c_str(), 0755);
			symlink("../pc1/StartLog.txt", (share + "/pc2/StartLog.txt").c_str());
		},
		"not a regular file: not read"},
	};
	const std::vector<std::vector<std::string>> runs = {{"--report=out/page.html"},
	    {"--format=prometheus", "--output=out/fleet.prom"}, {"--machines", "--format=csv", "--output=out/m.csv"},
	    {"--calendar=out/c.svg", "--calendar-hours=out/h.svg"}};
	for (const Share &share : shares) {
		SCOPED_TRACE(share.name);
		TempDir dir;
		mkdir(dir.file("share").c_str(), 0755);
		mkdir(dir.file("out").c_str(), 0755);
		share.make(dir.file("share"));
		for (const char *old : {"page.html", "fleet.prom", "m.csv", "c.svg", "h.svg"})
			WriteFile(dir.file(std::string("out/") + old), std::string("old ") + old);
		for (std::vector<std::string> args : runs) {
			args.push_back("share");
			Output run = Startlog(dir.path(), args);
			EXPECT_EQ(run.status, 1) << args[0] << ": " << run.err;
			EXPECT_NE(run.err.find(share.said), std::string::npos) << run.err;
			EXPECT_EQ(run.out, "");
		}
		for (const char *old : {"page.html", "fleet.prom", "m.csv", "c.svg", "h.svg"})
			EXPECT_EQ(ReadFile(dir.file(std::string("out/") + old)), std::string("old ") + old);
		size_t names = 0;
		if (DIR *out = opendir(dir.file("out").c_str())) {
			while (struct dirent *entry = readdir(out))
				names += std::string(entry->d_name) != "." && std::string(entry->d_name) != "..";
			closedir(out);
		}
		EXPECT_EQ(names, 5u);  // no file beside them
	}
}
