// Runs that overlap: each decides on the log as it stands once it has the
// lock, so runs started together decide as if run one after another.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "helpers.h"
#include "run_cases.h"
#include "tarvel.h"

namespace {

const struct tm NOW = RUN_TIME;
const struct tm EARLIER = At(2026, 12, 22, 7, 2, 41);
const struct tm YESTERDAY = At(2026, 12, 21, 23, 40, 3);
const std::string OLD = HeaderOnDisk(YESTERDAY);

struct flock LockByte(short type)
{
	struct flock lock = {};
	lock.l_type = type;
	lock.l_whence = SEEK_SET;
	lock.l_start = LOCK_OFFSET;
	lock.l_len = 1;
	return lock;
}

// Whether some other open of the file holds the runs' lock.
bool Locked(const std::string &path)
{
	int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
	struct flock lock = LockByte(F_WRLCK);
	bool held = fd >= 0 && fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
	if (fd >= 0)
		close(fd);
	return held;
}

// The first run is slowed inside its check (every read of the log takes
// three seconds, under strace); the second starts once the first holds
// the lock, or at the latest while the first is still reading.  The
// second must see the first one's header.
TEST(Lock, TwoOverlappingRunsDecideInTurn)
{
	TempDir dir;
	std::string log = dir.file("StartLog.txt");
	WriteFile(log, OLD);
	std::vector<std::string> args = StracedTarvel({"-o", "/dev/null", "-P", log, "-e", "trace=pread64",
	    "-e", "inject=pread64:delay_enter=3000000"}, Epoch(NOW));
	int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
	pid_t slow = StartProgram(STRACE_PROGRAM, dir.path(), args, {}, nullptr, null);
	auto start = std::chrono::steady_clock::now();
	while (!Locked(log) && std::chrono::steady_clock::now() - start < std::chrono::seconds(2))
		usleep(2000);
	EXPECT_TRUE(Locked(log)) << "the slowed run never held the lock";
	RunResult quick = RunTarvel(dir.path(), {}, Epoch(NOW));
	EXPECT_EQ(WaitFor(slow), 0);
	close(null);
	EXPECT_EQ(quick.status, 0);
	EXPECT_EQ(ReadFile(log), OLD + SEPARATOR + HeaderOnDisk(NOW) + TimeOnDisk(NOW));
}

// A lock that is never released (a hung run, a stale lock on a share)
// delays the start's line by the bounded wait, and no more, however
// long the pauses between tries grow.
TEST(Lock, ALockNotHadInTenSecondsStillLogsTheStart)
{
	TempDir dir;
	std::string log = dir.file("StartLog.txt");
	WriteFile(log, OLD);
	int fd = open(log.c_str(), O_RDWR | O_CLOEXEC);
	struct flock lock = LockByte(F_WRLCK);
	ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &lock), 0);
	auto start = std::chrono::steady_clock::now();
	RunResult run = RunTarvel(dir.path(), {}, Epoch(NOW));
	double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	close(fd);
	EXPECT_EQ(run.status, 0);
	EXPECT_EQ(run.out, "");
	EXPECT_EQ(ReadFile(log), OLD + SEPARATOR + HeaderOnDisk(NOW));
	EXPECT_GE(seconds, LOCK_WAIT_MS / 1000.0);
	EXPECT_LT(seconds, LOCK_WAIT_MS / 1000.0 + 2);
}

// The command /h starts runs before the lock, and what it appends counts:
// here it logs today's start itself, as another tarvel would.
TEST(Lock, ALogGrownByTheHideCommand)
{
	TempDir dir, stub;
	std::string log = dir.file("StartLog.txt");
	WriteFile(log, OLD);
	WriteFile(stub.file("grown"), std::string(SEPARATOR) + HeaderOnDisk(EARLIER));
	WriteFile(stub.file("processor"), "#!/bin/sh\ncat \"$GROWN\" >> StartLog.txt\n");
	ASSERT_EQ(chmod(stub.file("processor").c_str(), 0755), 0);
	RunResult run = RunTarvel(dir.path(), {"/h"}, Epoch(NOW), "UTC",
	    {"COMSPEC=" + stub.file("processor"), "GROWN=" + stub.file("grown")});
	EXPECT_EQ(run.status, 0);
	EXPECT_EQ(ReadFile(log), OLD + SEPARATOR + HeaderOnDisk(EARLIER) + TimeOnDisk(NOW));
}

}  // namespace
