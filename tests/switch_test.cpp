// Switches and help on the real binary, with COMSPEC naming a stub that
// records each start of the command processor.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>

#include <string>
#include <vector>

#include "helpers.h"
#include "run_cases.h"

namespace {

const std::string STUB_SAYS = "[processor]\n";
// How the stub saw each start: its two arguments, and whether the log
// was already there.
const std::string CALL = "/c|c:\\windows\\command\\attrib StartLog.txt +h|log\n";

const struct tm NOW = At(2026, 12, 22, 9, 15, 0);

// A folder holding the stub processor and the record of its starts.
struct Stub {
	TempDir dir;
	Stub()
	{
		WriteFile(dir.file("processor"),
		    "#!/bin/sh\n"
		    "printf '%s|%s|' \"$1\" \"$2\" >> \"$STUB_CALLS\"\n"
		    "if test -f StartLog.txt; then echo log; else echo none; fi >> \"$STUB_CALLS\"\n"
		    "printf '[processor]\\n'\n");
		chmod(dir.file("processor").c_str(), 0755);
	}
	std::vector<std::string> env() const
	{
		return {"COMSPEC=" + dir.file("processor"), "STUB_CALLS=" + dir.file("calls")};
	}
	std::string calls() const { return Exists(dir.file("calls")) ? ReadFile(dir.file("calls")) : ""; }
};

std::string Times(const std::string &text, int n)
{
	std::string all;
	while (n-- > 0)
		all += text;
	return all;
}

struct SwitchCase {
	std::vector<std::string> args;
	std::string out;
	int status;
	bool logged;	// a line appended; otherwise the log is left empty
	int starts;	// of the command processor
};

TEST(Switches, ArgumentCases)
{
	const SwitchCase cases[] = {
		{{}, "", 0, true, 0},
		{{"/h"}, STUB_SAYS, 0, true, 1},
		{{"-H"}, STUB_SAYS, 0, true, 1},
		{{"/?"}, HELP, 1, false, 0},
		{{"-?"}, HELP, 1, false, 0},
		{{"h"}, IMPROPER, 1, false, 0},
		{{"?"}, IMPROPER, 1, false, 0},
		{{"/x"}, IMPROPER, 1, false, 0},
		{{"/hh"}, IMPROPER, 1, false, 0},
		{{"--help"}, IMPROPER, 1, false, 0},
		{{"/"}, "", 0, true, 0},
		{{"-"}, "", 0, true, 0},
		{{""}, IMPROPER, 1, false, 0},
		{{"/\xc8"}, IMPROPER, 1, false, 0},	// only ASCII letters fold
		{{"/h", "/x"}, STUB_SAYS + IMPROPER, 1, false, 1},
		{{"/h", "/h"}, STUB_SAYS + STUB_SAYS, 0, true, 2},
		{{"/?", "/h"}, HELP, 1, false, 0},
		{{"/h", "/?"}, STUB_SAYS + HELP, 1, false, 1},
	};
	for (const SwitchCase &c : cases) {
		std::string shown;
		for (const std::string &arg : c.args)
			shown += "[" + arg + "] ";
		SCOPED_TRACE(shown);
		Stub stub;
		TempDir dir;
		RunResult run = RunTarvel(dir.path(), c.args, Epoch(NOW), "UTC", stub.env());
		EXPECT_EQ(run.out, c.out);
		EXPECT_EQ(run.status, c.status);
		EXPECT_EQ(ReadFile(dir.file("StartLog.txt")), c.logged ? HeaderOnDisk(NOW) : "");
		EXPECT_TRUE(Exists(dir.file("StartLog.txt")));
		EXPECT_EQ(stub.calls(), Times(CALL, c.starts));
	}
}

TEST(Switches, AProcessorThatCannotBeStarted)
{
	TempDir dir;
	const std::vector<std::string> processors = {
		"COMSPEC=" + dir.file("no-such-processor"),
		"COMSPEC=" + dir.path(),	// a folder
	};
	for (const std::string &comspec : processors) {
		SCOPED_TRACE(comspec);
		TempDir logs;
		RunResult run = RunTarvel(logs.path(), {"/h"}, Epoch(NOW), "UTC", {comspec});
		EXPECT_EQ(run.out, "Error setting attribute to file");
		EXPECT_EQ(run.status, 0);
		EXPECT_EQ(ReadFile(logs.file("StartLog.txt")), HeaderOnDisk(NOW));
	}
}

TEST(Switches, SwitchesComeBeforeAFailedOpen)
{
	Stub stub;
	TempDir dir;
	ASSERT_EQ(mkdir(dir.file("StartLog.txt").c_str(), 0755), 0);

	RunResult hidden = RunTarvel(dir.path(), {"/h"}, Epoch(NOW), "UTC", stub.env());
	EXPECT_EQ(hidden.out, STUB_SAYS + "Error opening file");
	EXPECT_EQ(hidden.status, 1);
	EXPECT_EQ(stub.calls(), "/c|c:\\windows\\command\\attrib StartLog.txt +h|none\n");

	RunResult help = RunTarvel(dir.path(), {"/?"}, Epoch(NOW), "UTC", stub.env());
	EXPECT_EQ(help.out, HELP);
	EXPECT_EQ(help.status, 1);
}

bool UserXattrs(const std::string &path)
{
	return setxattr(path.c_str(), "user.tarvel-test", "1", 1, 0) == 0 &&
	    removexattr(path.c_str(), "user.tarvel-test") == 0;
}

// Without libfaketime: the stand-ins inherit tarvel's environment, and
// the preloaded clock is no part of what they do.
TEST(Switches, HideWithTheStandInsWhenComspecIsUnset)
{
	for (const char *comspec : {"COMSPEC", "COMSPEC="}) {
		SCOPED_TRACE(comspec);
		TempDir dir;
		WriteFile(dir.file("probe"), "");
		if (!UserXattrs(dir.file("probe")))
			GTEST_SKIP() << "no user extended attributes in " << dir.path();
		RunResult run = RunProgram(TARVEL, dir.path(), {"/h"}, {comspec});
		EXPECT_EQ(run.out, "");
		EXPECT_EQ(run.status, 0);
		char value[16] = {};
		EXPECT_EQ(getxattr(dir.file("StartLog.txt").c_str(), "user.DOSATTRIB", value, sizeof value), 3);
		EXPECT_STREQ(value, "0x2");
		std::string log = ReadFile(dir.file("StartLog.txt"));
		EXPECT_EQ(log.size(), 62u);
		EXPECT_EQ(log.compare(0, 29, "~The Computer was started on "), 0) << log;
	}
}

}  // namespace
