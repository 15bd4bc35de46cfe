// tarvel.exe, the Windows build, under Wine: the same logs byte for byte
// and the same exit statuses as the Linux build, the same messages (line
// ends aside), /h through Wine's own cmd and attrib, and one log carried
// on by both builds in turn.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cctype>
#include <utility>

#include <string>
#include <vector>

#include "helpers.h"
#include "run_cases.h"

namespace {

const std::string COMMAND_FOLDER = std::string(WINE_PREFIX) + "/drive_c/windows/command";

std::vector<std::string> WineEnvironment()
{
	return {std::string("WINEPREFIX=") + WINE_PREFIX, "WINEDEBUG=-all", "WINEDLLOVERRIDES=mscoree,mshtml="};
}

// Runs a Windows program under Wine, its clock stopped as for tarvel.
std::vector<std::string> WineRunEnvironment(long long epoch, const char *tz = "UTC")
{
	std::vector<std::string> env = TarvelEnvironment(epoch, tz);
	for (const std::string &entry : WineEnvironment())
		env.push_back(entry);
	return env;
}

RunResult RunWine(const std::string &cwd, const std::vector<std::string> &args, long long epoch,
    const char *tz = "UTC")
{
	if (!Exists(TARVEL_EXE)) {
		ADD_FAILURE() << TARVEL_EXE << " is missing: build it with cmake --preset windows";
		return {-1, ""};
	}
	return RunProgram(WINE_PROGRAM, cwd, args, WineRunEnvironment(epoch, tz));
}

RunResult RunExe(const std::string &cwd, const std::vector<std::string> &args, long long epoch,
    const char *tz = "UTC")
{
	std::vector<std::string> all = {TARVEL_EXE};
	all.insert(all.end(), args.begin(), args.end());
	return RunWine(cwd, all, epoch, tz);
}

std::string WithoutCR(const std::string &text)
{
	std::string out;
	for (char c : text)
		if (c != '\r')
			out += c;
	return out;
}

TEST(Windows, LogsAsTheLinuxBuildDoes)
{
	for (const RunCase &c : StartLoggingCases()) {
		SCOPED_TRACE(c.name);
		TempDir linux_dir, windows_dir;
		if (c.before != MISSING) {
			WriteFile(linux_dir.file("StartLog.txt"), c.before);
			WriteFile(windows_dir.file("StartLog.txt"), c.before);
		}
		RunResult on_linux = RunTarvel(linux_dir.path(), {}, Epoch(RUN_TIME));
		RunResult on_windows = RunExe(windows_dir.path(), {}, Epoch(RUN_TIME));
		EXPECT_EQ(on_windows.status, on_linux.status);
		EXPECT_EQ(on_windows.status, 0);
		EXPECT_EQ(on_windows.out, "");
		EXPECT_EQ(ReadFile(windows_dir.file("StartLog.txt")), ReadFile(linux_dir.file("StartLog.txt")));
		EXPECT_EQ(ReadFile(windows_dir.file("StartLog.txt")), c.after);
	}
}

TEST(Windows, TheLocalTimeZone)
{
	// 20:30 UTC on the 21st is 05:30 on the 22nd in Tokyo.
	TempDir dir;
	RunResult run = RunExe(dir.path(), {}, Epoch(At(2026, 12, 21, 20, 30, 0)), "JST-9");
	EXPECT_EQ(run.status, 0);
	EXPECT_EQ(ReadFile(dir.file("StartLog.txt")), HeaderOnDisk(At(2026, 12, 22, 5, 30, 0)));
}

TEST(Windows, HelpAndABadSwitch)
{
	struct Case {
		std::vector<std::string> args;
		std::string out;
	} cases[] = {
		{{"/?"}, HELP},
		{{"-x"}, IMPROPER},
		{{"/", "h"}, IMPROPER},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.out.substr(0, 30));
		TempDir dir;
		RunResult run = RunExe(dir.path(), c.args, Epoch(RUN_TIME));
		EXPECT_EQ(WithoutCR(run.out), c.out);
		EXPECT_EQ(run.status, 1);
		EXPECT_EQ(ReadFile(dir.file("StartLog.txt")), "");
	}
}

TEST(Windows, WhatStandsInTheLogsPlace)
{
	for (const PlaceCase &c : PlaceCases()) {
		SCOPED_TRACE(c.name);
		TempDir dir;
		MakePlace(dir.path(), c.place);
		RunResult run = RunExe(dir.path(), {}, c.epoch);
		EXPECT_EQ(WithoutCR(run.out), c.out);
		EXPECT_EQ(run.status, c.status);
		if (c.place == Place::File) {
			EXPECT_EQ(ReadFile(dir.file("StartLog.txt")), "");
		}
	}
}

// The Windows C library converts no time from the year 3001 on.
TEST(Windows, AClockPastWhatTheCLibraryConverts)
{
	TempDir dir;
	RunResult run = RunExe(dir.path(), {}, Epoch(At(3001, 6, 1, 8, 0, 0)));
	EXPECT_EQ(WithoutCR(run.out), "Error reading the clock");
	EXPECT_EQ(run.status, 1);
	EXPECT_EQ(ReadFile(dir.file("StartLog.txt")), "");
}

// Part of a line that landed is taken back: at a file-size limit, and on
// a small file system filled up with the log's last page all but full.
TEST(Windows, NoPartOfALineIsLeftBehind)
{
	const std::string old = std::string(4096 - 30 - 2, 'f') + "\r\n";
	{
		SCOPED_TRACE("a file-size limit");
		TempDir dir;
		WriteFile(dir.file("StartLog.txt"), old);
		std::vector<std::string> args = {TARVEL_EXE};
		RunResult run = RunProgram(WINE_PROGRAM, dir.path(), args, WineRunEnvironment(Epoch(RUN_TIME)),
		    [] {
			    struct rlimit limit = {4096, 4096};
			    setrlimit(RLIMIT_FSIZE, &limit);
		    });
		EXPECT_EQ(WithoutCR(run.out), "Error Closing file");
		EXPECT_EQ(run.status, 1);
		EXPECT_EQ(ReadFile(dir.file("StartLog.txt")), old);
	}
	SCOPED_TRACE("a full file system");
	TempDir dir;
	std::string mnt = dir.file("mnt");
	ASSERT_EQ(mkdir(mnt.c_str(), 0755), 0);
	if (geteuid() != 0)
		GTEST_SKIP() << "mounting a small tmpfs needs root";
	ASSERT_EQ(mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k"), 0);
	WriteFile(mnt + "/StartLog.txt", old);
	FillUp(mnt + "/filler");
	RunResult run = RunExe(mnt, {}, Epoch(RUN_TIME));
	umount(mnt.c_str());
	EXPECT_EQ(WithoutCR(run.out), "Error Closing file");
	EXPECT_EQ(run.status, 1);
}

TEST(Windows, HideWithWinesOwnAttrib)
{
	mkdir(COMMAND_FOLDER.c_str(), 0755);
	std::string attrib = COMMAND_FOLDER + "/attrib.exe";
	WriteFile(attrib, ReadFile(std::string(WINE_PREFIX) + "/drive_c/windows/system32/attrib.exe"));
	TempDir dir;
	RunResult run = RunExe(dir.path(), {"/h"}, Epoch(RUN_TIME));
	unlink(attrib.c_str());
	EXPECT_EQ(run.status, 0);
	EXPECT_EQ(ReadFile(dir.file("StartLog.txt")), HeaderOnDisk(RUN_TIME));

	char value[16] = {};
	EXPECT_EQ(getxattr(dir.file("StartLog.txt").c_str(), "user.DOSATTRIB", value, sizeof value), 3);
	EXPECT_STREQ(value, "0x2");
	RunResult listed = RunWine(dir.path(), {"attrib", "StartLog.txt"}, Epoch(RUN_TIME));
	EXPECT_NE(listed.out.find("H"), std::string::npos) << listed.out;
	EXPECT_NE(listed.out.find("StartLog.txt"), std::string::npos) << listed.out;
}

TEST(Windows, HideWithNoAttribOrNoProcessor)
{
	mkdir(COMMAND_FOLDER.c_str(), 0755);
	unlink((COMMAND_FOLDER + "/attrib.exe").c_str());

	// cmd starts and reports the missing command; tarvel goes on.
	TempDir dir;
	RunResult run = RunExe(dir.path(), {"/h"}, Epoch(RUN_TIME));
	EXPECT_EQ(run.status, 0);
	EXPECT_EQ(run.out.find("Error setting attribute"), std::string::npos) << run.out;
	EXPECT_EQ(ReadFile(dir.file("StartLog.txt")), HeaderOnDisk(RUN_TIME));

	// Wine sets COMSPEC from its registry; cmd sets it for its child.
	TempDir bare;
	std::string exe = "Z:" + std::string(TARVEL_EXE);
	for (char &c : exe)
		if (c == '/')
			c = '\\';
	RunResult none = RunWine(bare.path(),
	    {"cmd", "/c", "set COMSPEC=C:\\no\\such\\cmd.exe&& " + exe + " /h"}, Epoch(RUN_TIME));
	EXPECT_EQ(WithoutCR(none.out), "Error setting attribute to file");
	EXPECT_EQ(none.status, 0);
	EXPECT_EQ(ReadFile(bare.file("StartLog.txt")), HeaderOnDisk(RUN_TIME));
}

// Both builds in turn carry one log on; it ends byte for byte as the
// Linux build alone leaves it.
TEST(Windows, OneLogCarriedOnByBothBuilds)
{
	const long long instants[] = {
		Epoch(At(2026, 12, 20, 8, 0, 0)), Epoch(At(2026, 12, 20, 13, 30, 5)),
		Epoch(At(2026, 12, 21, 0, 5, 9)), Epoch(At(2026, 12, 21, 12, 0, 0)),
		Epoch(At(2026, 12, 22, 23, 59, 59)), Epoch(At(2026, 12, 22, 23, 59, 59)),
	};
	TempDir alone, both;
	for (size_t i = 0; i < sizeof instants / sizeof instants[0]; i++) {
		ASSERT_EQ(RunTarvel(alone.path(), {}, instants[i]).status, 0);
		RunResult run = i % 2 == 0 ? RunExe(both.path(), {}, instants[i]) : RunTarvel(both.path(), {}, instants[i]);
		ASSERT_EQ(run.status, 0);
	}
	EXPECT_EQ(ReadFile(both.file("StartLog.txt")), ReadFile(alone.file("StartLog.txt")));
	EXPECT_EQ(ReadFile(alone.file("StartLog.txt")).size(), 6 * 62u + 2 * 2);
}

// A path of this machine as Wine's drive Z: shows it.
std::string WindowsPath(const std::string &path)
{
	std::string out = "Z:" + path;
	for (char &c : out)
		c = c == '/' ? '\\' : c;
	return out;
}

// The start file the README gives for Windows, its three settings pointed
// at folders here, the share's among them: each start logged, then the
// log copied whole into this machine's folder, named in capitals, with no
// temporary file left.  (Under Wine its exit status tells nothing.)
TEST(Windows, TheStartFileLogsAndCopiesTheLogToTheShare)
{
	TempDir dir;
	mkdir(dir.file("logs").c_str(), 0755);
	mkdir(dir.file("share").c_str(), 0755);
	std::string start = ReadFile(TARVEL_SOURCE "/dist/tarvel-start.cmd");
	for (const auto &[from, to] : std::vector<std::pair<std::string, std::string>>{
		 {"set LOGS=C:\\Logs", "set LOGS=" + WindowsPath(dir.file("logs"))},
		 {"set TARVEL=C:\\Tools\\tarvel.exe", "set TARVEL=" + WindowsPath(TARVEL_EXE)},
		 {"set SHARE=\\\\server\\startlogs", "set SHARE=" + WindowsPath(dir.file("share"))}}) {
		size_t at = start.find(from);
		ASSERT_NE(at, std::string::npos) << from;
		start.replace(at, from.size(), to);
	}
	WriteFile(dir.file("start.cmd"), start);
	char host[256] = {};
	gethostname(host, sizeof host - 1);
	std::string folder = host;
	for (char &c : folder)
		c = (char)toupper((unsigned char)c);
	folder = dir.file("share/" + folder.substr(0, 15));
	for (long long epoch : {Epoch(At(2026, 12, 22, 8, 2, 55)), Epoch(At(2026, 12, 22, 13, 30, 47))}) {
		RunWine(dir.path(), {"cmd", "/c", WindowsPath(dir.file("start.cmd"))}, epoch);
		std::string log = ReadFile(dir.file("logs/StartLog.txt"));
		EXPECT_EQ(ReadFile(folder + "/StartLog.txt"), log);
		EXPECT_FALSE(Exists(folder + "/StartLog.tmp"));
	}
	EXPECT_EQ(ReadFile(folder + "/StartLog.txt").size(), 2 * 62u);
}

}  // namespace
