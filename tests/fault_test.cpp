// Faults, load and hostile arguments: whatever happens, the bytes the log
// already holds stay as they are, a line that could not be added is
// reported, and the run neither crashes nor hangs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "helpers.h"

namespace {

const struct tm NOW = At(2026, 12, 22, 9, 15, 0);
const struct tm YESTERDAY = At(2026, 12, 21, 23, 40, 3);
const std::string OLD = HeaderOnDisk(YESTERDAY) + TimeOnDisk(YESTERDAY);
const std::string NEW_DAY = std::string(SEPARATOR) + HeaderOnDisk(NOW);

void LimitFileSize(rlim_t bytes)
{
	struct rlimit limit = {bytes, bytes};
	setrlimit(RLIMIT_FSIZE, &limit);
}

// Standard output a pipe whose reader has gone.
void BrokenPipe()
{
	int ends[2];
	if (pipe(ends) == 0) {
		close(ends[0]);
		dup2(ends[1], STDOUT_FILENO);
		close(ends[1]);
	}
}

struct Fault {
	const char *name;
	ChildSetup setup;
	std::vector<std::string> args;
	std::string out;
	int status;
	std::string after;	// the log afterwards
	bool append_only = false;	// the log cannot be cut back
};

TEST(Faults, TheLogKeepsItsBytes)
{
	const Fault faults[] = {
		{"a file-size limit at the log's size", [] { LimitFileSize(OLD.size()); }, {},
		    "Error Closing file", 1, OLD},
		{"a file-size limit with room for part of a line", [] { LimitFileSize(OLD.size() + 30); }, {},
		    "Error Closing file", 1, OLD},
		{"a file-size limit with room for part of a line, append-only",
		    [] { LimitFileSize(OLD.size() + 30); }, {}, "Error Closing file", 1, OLD, true},
		{"a file-size limit with room for the line", [] { LimitFileSize(OLD.size() + NEW_DAY.size()); }, {},
		    "", 0, OLD + NEW_DAY},
		{"a file-size limit with room for the line, append-only",
		    [] { LimitFileSize(OLD.size() + NEW_DAY.size()); }, {}, "", 0, OLD + NEW_DAY, true},
		{"standard output closed", [] { close(STDOUT_FILENO); }, {},
		    "", 0, OLD + NEW_DAY},
		{"standard and error output closed, a bad switch", [] { close(STDOUT_FILENO); close(STDERR_FILENO); },
		    {"/x"}, "", 1, OLD},
		{"standard output a broken pipe, a processor that cannot start", BrokenPipe, {"/h"},
		    "", 0, OLD + NEW_DAY},
		{"standard output a broken pipe, a bad switch", BrokenPipe, {"/x"},
		    "", 1, OLD},
	};
	for (const Fault &fault : faults) {
		SCOPED_TRACE(fault.name);
		TempDir dir;
		std::string log = dir.file("StartLog.txt");
		WriteFile(log, OLD);
		if (fault.append_only && !AppendOnly(log, true)) {
			if (geteuid() == 0)
				ADD_FAILURE() << "cannot make the log append-only here";
			continue;	// only root may
		}
		RunResult run = RunTarvel(dir.path(), fault.args, Epoch(NOW), "UTC",
		    {"COMSPEC=" + dir.file("no-such-processor")}, fault.setup);
		if (fault.append_only)
			AppendOnly(log, false);
		EXPECT_EQ(run.out, fault.out);
		EXPECT_EQ(run.status, fault.status);
		EXPECT_EQ(ReadFile(log), fault.after);
	}
}

// With standard output closed, the log must not take its place, or the
// message that the processor could not start would land in the log.  Run
// without libfaketime, which would take that place itself.
TEST(Faults, TheLogDoesNotBecomeStandardOutput)
{
	TempDir dir;
	RunResult run = RunProgram(TARVEL, dir.path(), {"/h"}, {"COMSPEC=" + dir.file("no-such-processor")},
	    [] { close(STDOUT_FILENO); });
	EXPECT_EQ(run.status, 0);
	std::string log = ReadFile(dir.file("StartLog.txt"));
	EXPECT_EQ(log.size(), 62u);
	EXPECT_EQ(log.compare(0, 29, "~The Computer was started on "), 0) << log;
}

TEST(Faults, OutputClosedWhenTheOpenFails)
{
	TempDir dir;
	ASSERT_EQ(mkdir(dir.file("StartLog.txt").c_str(), 0755), 0);
	RunResult run = RunTarvel(dir.path(), {}, Epoch(NOW), "UTC", {}, [] { close(STDOUT_FILENO); });
	EXPECT_EQ(run.status, 1);
}

TEST(Faults, ALogThatCannotBeOpenedForWriting)
{
	TempDir dir;
	WriteFile(dir.file("StartLog.txt"), OLD);
	ASSERT_EQ(chmod(dir.file("StartLog.txt").c_str(), 0444), 0);
	ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
	// Modes do not stop root: run as nobody then, a copy of tarvel that
	// nobody can reach wherever the build tree lies.
	std::string tarvel = dir.file("tarvel");
	WriteFile(tarvel, ReadFile(TARVEL));
	ASSERT_EQ(chmod(tarvel.c_str(), 0755), 0);
	RunResult run = RunProgram(tarvel, dir.path(), {}, TarvelEnvironment(Epoch(NOW), "UTC"), [] {
		if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
			_exit(99);
	});
	EXPECT_EQ(run.out, "Error opening file");
	EXPECT_EQ(run.status, 1);
	EXPECT_EQ(ReadFile(dir.file("StartLog.txt")), OLD);
}

// A small file system, mounted for one test (as root) and gone after it.
struct SmallFileSystem {
	std::string mnt;
	bool mounted = false;
	SmallFileSystem(const TempDir &dir, const std::string &type) : mnt(dir.file("mnt"))
	{
		if (mkdir(mnt.c_str(), 0755) != 0)
			return;
		if (type == "tmpfs") {
			mounted = mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k") == 0;
			return;
		}
		// ext4 without reserved blocks or a journal, on a loop device.
		std::string image = dir.file("ext4.img");
		std::string make = "truncate -s 2M " + image + " && mkfs.ext4 -q -F -m 0 -O ^has_journal -b 1024 " +
		    image + " >/dev/null 2>&1 && mount -o loop " + image + " " + mnt + " 2>/dev/null";
		mounted = system(make.c_str()) == 0;
	}
	~SmallFileSystem()
	{
		if (mounted)
			umount(mnt.c_str());
	}
};

// A small file system filled up, the log's last page full or all but
// full, the log an ordinary one or append-only, which cannot be cut back
// once part of a line landed.
TEST(Faults, AFullFileSystem)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "mounting a small file system needs root";
	for (const char *type : {"tmpfs", "ext4"}) {
		TempDir dir;
		SmallFileSystem fs(dir, type);
		if (!fs.mounted) {
			ADD_FAILURE() << "cannot mount a small " << type << " here (needs root and loop devices)";
			continue;
		}
		const size_t page = std::string(type) == "tmpfs" ? 4096 : 1024;
		for (bool append_only : {false, true}) {
			for (size_t size : {2 * page, 2 * page - 30}) {
				SCOPED_TRACE(std::string(type) + (append_only ? ", append-only, " : ", ") +
				    std::to_string(size) + " bytes");
				std::string log = std::string(size - OLD.size() - 2, 'f') + "\r\n" + OLD;
				std::string path = fs.mnt + "/StartLog.txt";
				AppendOnly(path, false);
				unlink(path.c_str());
				unlink((fs.mnt + "/filler").c_str());
				WriteFile(path, log);
				ASSERT_TRUE(!append_only || AppendOnly(path, true));
				FillUp(fs.mnt + "/filler");

				RunResult run = RunTarvel(fs.mnt, {}, Epoch(NOW));
				AppendOnly(path, false);
				EXPECT_EQ(run.out, "Error Closing file");
				EXPECT_EQ(run.status, 1);
				EXPECT_EQ(ReadFile(path), log);
			}
		}
	}
}

// Runs started together append whole lines, never parts of them.
TEST(Load, SixtyFourRunsAtOnce)
{
	const int RUNS = 64;
	TempDir dir;
	WriteFile(dir.file("StartLog.txt"), OLD);
	int gate[2];
	ASSERT_EQ(pipe(gate), 0);
	int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
	std::vector<pid_t> runs;
	for (int i = 0; i < RUNS; i++)
		runs.push_back(StartProgram(TARVEL, dir.path(), {}, TarvelEnvironment(Epoch(NOW), "UTC"),
		    [&] {
			    char c;
			    close(gate[1]);
			    while (read(gate[0], &c, 1) < 0)
				    ;
			    close(gate[0]);
		    },
		    null));
	close(gate[0]);
	close(gate[1]);		// all go
	close(null);
	for (pid_t run : runs)
		EXPECT_EQ(WaitFor(run), 0);

	// As if run one after another: one new day, and 63 more starts in it.
	std::string expected = OLD + NEW_DAY;
	for (int i = 1; i < RUNS; i++)
		expected += TimeOnDisk(NOW);
	EXPECT_EQ(ReadFile(dir.file("StartLog.txt")), expected);
}

TEST(HostileArguments, LongManyAndNotAscii)
{
	const std::string HELP_START = "\nImproper Switch Syntax\n\nTarvel logs";
	struct Case {
		const char *name;
		std::vector<std::string> args;
		int status;
		bool improper;
	};
	const Case cases[] = {
		{"one argument near the kernel's limit", {"/" + std::string(128 * 1024 - 2, 'h')}, 1, true},
		{"100 000 prefixes alone", std::vector<std::string>(100000, "/"), 0, false},
		{"bytes that are not ASCII", {"/\xe9"}, 1, true},
		{"a UTF-8 letter", {"\xc3\xa9"}, 1, true},
		{"a byte with the high bit after /h", {"/h", "-\xff"}, 1, true},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		TempDir dir;
		// A run that went quadratic would meet the CPU limit, SIGXCPU.
		RunResult run = RunTarvel(dir.path(), c.args, Epoch(NOW), "UTC", {"COMSPEC=/bin/true"}, [] {
			struct rlimit limit = {20, 20};
			setrlimit(RLIMIT_CPU, &limit);
		});
		EXPECT_EQ(run.status, c.status);
		EXPECT_EQ(run.out.compare(0, HELP_START.size(), HELP_START) == 0, c.improper) << run.out;
		EXPECT_EQ(ReadFile(dir.file("StartLog.txt")), c.improper ? "" : HeaderOnDisk(NOW));
	}
}

}  // namespace
