// Exit status 0 means the line is on the disk: the log is synced after
// the append, a new log's folder once more, and a failed sync is the
// failed close it is.  Failures are injected with strace.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpers.h"
#include "run_cases.h"

namespace {

const struct tm YESTERDAY = At(2026, 12, 21, 23, 40, 3);
const std::string OLD = HeaderOnDisk(YESTERDAY);
const std::string NEW_DAY = std::string(SEPARATOR) + HeaderOnDisk(RUN_TIME);

struct SyncCase {
	const char *name;
	bool existing;		// the log is there before the run
	const char *inject;	// strace's injection, or none
	std::string out;
	int status;
	int syncs;		// fdatasync calls the run made
};

TEST(Sync, TheLineIsOnTheDiskOrTheRunSaysSo)
{
	const SyncCase cases[] = {
		{"an existing log: the log alone is synced", true, nullptr, "", 0, 1},
		{"a new log: the log, then its folder", false, nullptr, "", 0, 2},
		{"the disk fails the sync", true, "fdatasync:error=EIO", "Error Closing file", 1, 1},
		{"the disk fails the new log's folder", false, "fdatasync:error=EIO:when=2",
		    "Error Closing file", 1, 2},
	};
	for (const SyncCase &c : cases) {
		SCOPED_TRACE(c.name);
		TempDir dir, trace;
		if (c.existing)
			WriteFile(dir.file("StartLog.txt"), OLD);
		std::vector<std::string> options = {"-o", trace.file("calls"), "-e", "trace=fdatasync,fsync"};
		if (c.inject)
			options.insert(options.end(), {"-e", std::string("inject=") + c.inject});
		RunResult run = RunProgram(STRACE_PROGRAM, dir.path(), StracedTarvel(options, Epoch(RUN_TIME)));
		EXPECT_EQ(run.out, c.out);
		EXPECT_EQ(run.status, c.status);
		// Bytes that may be on the disk already are not taken back.
		EXPECT_EQ(ReadFile(dir.file("StartLog.txt")), c.existing ? OLD + NEW_DAY : HeaderOnDisk(RUN_TIME));
		std::string calls = ReadFile(trace.file("calls"));
		int syncs = 0;
		for (size_t at = calls.find("sync("); at != std::string::npos; at = calls.find("sync(", at + 1))
			syncs++;
		EXPECT_EQ(syncs, c.syncs) << calls;
	}
}

}  // namespace
