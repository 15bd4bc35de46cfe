// startlog's options: the help, and the values and pairs it refuses with
// nothing written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reader_helpers.h"

namespace {

class Options : public LogFolder {};

// --help names each option on a line of its own, on standard output.
TEST_F(Options, HelpHasALineForEachOption)
{
	Output help = Startlog(dir.path(), {"--help"});
	EXPECT_EQ(help.status, 0);
	EXPECT_EQ(help.err, "");
	for (const char *option : {"--format=", "--since=", "--until=", "--count=", "--calendar=", "--calendar-hours=",
		 "--files0-from=", "--help", "--version"}) {
		SCOPED_TRACE(option);
		EXPECT_NE(help.out.find(std::string("\n  ") + option), std::string::npos) << help.out;
	}
}

// Options that must be refused, with nothing drawn or listed.
TEST_F(Options, BadOnesAreRefusedWithNothingWritten)
{
	std::string log = Log("l", Header("Tue", "Dec 22 2026", "08:00:00 AM"));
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
		EXPECT_FALSE(Exists(dir.file("c.svg")));
	}
	// Help and version that cannot be written fail as a listing does.
	for (const char *option : {"--help", "--version"}) {
		RunResult run = RunProgram("/bin/sh", dir.path(), {"-c", std::string(STARTLOG) + " " + option + " >/dev/full 2>err"});
		EXPECT_EQ(run.status, 1) << option;
		EXPECT_NE(ReadFile(dir.file("err")).find("cannot write"), std::string::npos) << option;
	}
}

}  // namespace
