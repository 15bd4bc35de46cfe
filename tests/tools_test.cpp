// The stand-ins for the host's DOS commands: the command processor's
// mapping of DOS command paths, and ATTRIB's keeping of DOS attributes.
#include <gtest/gtest.h>

#include <sys/xattr.h>

#include <string>

#include "helpers.h"

namespace {

const std::string BAD = "Bad command or file name\n";

// The string is built from the returned length, so NUL bytes in a stored value take part in the
// comparison. Any failed read gives "(none)", a value longer than 64 bytes included.
std::string DosAttrib(const std::string &path)
{
	char value[64];
	ssize_t n = getxattr(path.c_str(), "user.DOSATTRIB", value, sizeof value);
	return n < 0 ? "(none)" : std::string(value, n);
}

class StandIns : public ::testing::Test {
protected:
	TempDir dir;
	std::string file;

	void SetUp() override
	{
		file = dir.file("StartLog.txt");
		WriteFile(file, "log\r\n");
		if (setxattr(file.c_str(), "user.probe", "1", 1, 0) != 0)
			GTEST_SKIP() << "no user extended attributes in " << dir.path();
		removexattr(file.c_str(), "user.probe");
	}
	RunResult Command(const std::string &line)
	{
		return RunProgram(StandIn("command"), dir.path(), {"/c", line});
	}
	RunResult Attrib(const std::vector<std::string> &args)
	{
		return RunProgram(StandIn("attrib"), dir.path(), args);
	}
};

TEST_F(StandIns, TheProcessorMapsDosCommandPaths)
{
	// The order of the rows matters. The first sets 0x2, the second clears it, the third stores
	// 0x2 + 0x20 = 0x22. The later rows expect 0x22 still, so a refused -h that ran after all
	// would show up as 0x20.
	struct {
		std::string line;
		int status;
		std::string out;
		std::string attributes;
	} cases[] = {
		{"c:\\windows\\command\\attrib StartLog.txt +h", 0, "", "0x2"},
		{"C:\\WINDOWS\\COMMAND\\ATTRIB.EXE  StartLog.txt\t-h", 0, "", "(none)"},
		{"d:\\Windows\\Command\\attrib.com StartLog.txt +h +a", 0, "", "0x22"},
		{"c:\\windows\\command\\attrib.com StartLog.txt", 0, "A     H      StartLog.txt\n", "0x22"},
		{"c:\\windows\\command\\attrib missing.txt +h", 1, "File not found - missing.txt\n", "0x22"},
		{"", 0, "", "0x22"},
		{"attrib StartLog.txt -h", 1, BAD, "0x22"},
		{"c:\\windows\\attrib StartLog.txt -h", 1, BAD, "0x22"},
		{"c:\\windows\\command\\nosuch StartLog.txt -h", 1, BAD, "0x22"},
		{"c:\\windows\\command\\..\\attrib StartLog.txt -h", 1, BAD, "0x22"},
		{"c:\\windows\\command\\ StartLog.txt -h", 1, BAD, "0x22"},
		{"1:\\windows\\command\\attrib StartLog.txt -h", 1, BAD, "0x22"},
		{"/bin/sh -c true", 1, BAD, "0x22"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.line);
		RunResult run = Command(c.line);
		EXPECT_EQ(run.out, c.out);
		EXPECT_EQ(run.status, c.status);
		EXPECT_EQ(DosAttrib(file), c.attributes);
	}
	EXPECT_EQ(RunProgram(StandIn("command"), dir.path(), {}).status, 1);
}

TEST_F(StandIns, AttribKeepsOtherBitsAndLeavesForeignValuesAlone)
{
	// Clearing the last bit removes the attribute: 0x2 less 0x2 leaves "(none)", not "0x0".
	struct {
		std::string before;	// "" for no attribute stored
		std::vector<std::string> args;
		int status;
		std::string out;
		std::string after;
	} cases[] = {
		{"", {"StartLog.txt", "+h"}, 0, "", "0x2"},
		{"0x21", {"StartLog.txt", "+h"}, 0, "", "0x23"},
		{"0x23", {"-h", "StartLog.txt"}, 0, "", "0x21"},
		{"0x2", {"StartLog.txt", "-h"}, 0, "", "(none)"},
		{"0x2", {"StartLog.txt", "+h"}, 0, "", "0x2"},
		{std::string("0x20\0", 5), {"StartLog.txt", "+h"}, 0, "", "0x22"},
		{"0x27", {"StartLog.txt"}, 0, "A    SHR     StartLog.txt\n", "0x27"},
		{"", {"StartLog.txt"}, 0, "             StartLog.txt\n", "(none)"},
		{std::string("\x03\0\x04\0\x04\0\0\0", 8), {"StartLog.txt", "+h"},
		    1, "DOS attributes of StartLog.txt are kept in another form; left as they are\n",
		    std::string("\x03\0\x04\0\x04\0\0\0", 8)},
		{"hidden", {"StartLog.txt", "-h"},
		    1, "DOS attributes of StartLog.txt are kept in another form; left as they are\n", "hidden"},
		{"", {"StartLog.txt", "+x"}, 1, "Invalid switch - +x\n", "(none)"},
		{"", {"StartLog.txt", "other.txt"}, 1, "Too many parameters - other.txt\n", "(none)"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.before + " " + c.args[0]);
		removexattr(file.c_str(), "user.DOSATTRIB");
		// An empty value would still be a stored attribute, so for "" the call is left out.
		if (!c.before.empty()) {
			ASSERT_EQ(setxattr(file.c_str(), "user.DOSATTRIB", c.before.data(), c.before.size(), 0), 0);
		}
		RunResult run = Attrib(c.args);
		EXPECT_EQ(run.out, c.out);
		EXPECT_EQ(run.status, c.status);
		EXPECT_EQ(DosAttrib(file), c.after);
		EXPECT_EQ(ReadFile(file), "log\r\n");
	}
}

TEST(StandInsElsewhere, AttribOnAFileSystemWithoutUserXattrs)
{
	// /proc/self/... files never take user extended attributes.
	std::string file = "/proc/self/comm";
	// errno is looked at only when the call failed; a failure other than ENOTSUP skips the test
	// too.
	if (setxattr(file.c_str(), "user.probe", "1", 1, 0) == 0 || errno != ENOTSUP)
		GTEST_SKIP() << "no file system without user extended attributes at hand";
	RunResult run = RunProgram(StandIn("attrib"), "/", {file, "+h"});
	EXPECT_EQ(run.status, 1);
	EXPECT_EQ(run.out, "Cannot keep DOS attributes on this file system - " + file + "\n");
}

}  // namespace
