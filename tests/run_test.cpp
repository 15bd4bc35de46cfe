// The real binary in a scratch folder, at a frozen local time.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <time.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "helpers.h"
#include "run_cases.h"

namespace {

// Runs the tarvel program in a new scratch folder with its clock set to a chosen instant, then
// compares the log it leaves with the exact bytes expected. Most of the expected text is built by
// HeaderOnDisk and TimeOnDisk from the same broken-down times that Epoch turns into the run's
// instant, so the two must agree. The table tests take their cases from run_cases.h; SparseLog and
// Tail serve the test of very large logs.
const struct tm NOW = RUN_TIME;
const struct tm EARLIER = At(2026, 12, 22, 7, 2, 41);

TEST(Run, AppendsOneDatedLinePerRun)
{
	for (const RunCase &c : StartLoggingCases()) {
		SCOPED_TRACE(c.name);
		TempDir dir;
		std::string log = dir.file("StartLog.txt");
		// A missing log and an empty one are separate cases: for MISSING no file is made, for ""
		// an empty one is.
		if (c.before != MISSING)
			WriteFile(log, c.before);
		RunResult run = RunTarvel(dir.path(), {}, Epoch(RUN_TIME));
		EXPECT_EQ(run.status, 0);
		EXPECT_EQ(run.out, "");
		EXPECT_EQ(ReadFile(log), c.after);
	}
}

TEST(Run, SizesOfALogOverThreeRuns)
{
	TempDir dir;
	std::string log = dir.file("StartLog.txt");
	struct stat st;
	// The first header takes 62 bytes and the second start of that day adds a 62-byte line, making
	// 124. The next day adds a 2-byte separator and a 62-byte header: 188.
	const long long sizes[] = {62, 124, 188};
	const long long instants[] = {Epoch(EARLIER), Epoch(NOW), Epoch(NOW) + 86400};
	for (int i = 0; i < 3; i++) {
		ASSERT_EQ(RunTarvel(dir.path(), {}, instants[i]).status, 0);
		ASSERT_EQ(stat(log.c_str(), &st), 0);
		EXPECT_EQ(st.st_size, sizes[i]);
	}
}

TEST(Run, TheLocalTimeDecidesTheDay)
{
	// 20:30 UTC on the 21st is 05:30 on the 22nd in Tokyo.
	TempDir dir;
	std::string log = dir.file("StartLog.txt");
	WriteFile(log, HeaderOnDisk(At(2026, 12, 22, 5, 0, 0)));
	// In a POSIX TZ string the sign is reversed, so JST-9 is nine hours ahead of UTC. Judged by
	// UTC the day would differ from the log's, and a new header would follow.
	ASSERT_EQ(RunTarvel(dir.path(), {}, Epoch(At(2026, 12, 21, 20, 30, 0)), "JST-9").status, 0);
	EXPECT_EQ(ReadFile(log), HeaderOnDisk(At(2026, 12, 22, 5, 0, 0)) + TimeOnDisk(At(2026, 12, 22, 5, 30, 0)));
}

// A sparse log of `size` bytes whose last bytes are `tail`.
void SparseLog(const std::string &path, long long size, const std::string &tail)
{
	int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
	ASSERT_GE(fd, 0);
	// The hole left by ftruncate reads as zeros and takes almost no disk space; the tail written
	// after it brings the file to exactly `size` bytes.
	ASSERT_EQ(ftruncate(fd, size - (long long)tail.size()), 0);
	ASSERT_EQ(pwrite(fd, tail.data(), tail.size(), size - (long long)tail.size()), (ssize_t)tail.size());
	close(fd);
}

std::string Tail(const std::string &path, long long from)
{
	std::string bytes(256, '\0');
	int fd = open(path.c_str(), O_RDONLY);
	ssize_t n = pread(fd, &bytes[0], bytes.size(), from);
	close(fd);
	// A failed open or read gives an empty string, which then fails the caller's comparison.
	bytes.resize(n > 0 ? n : 0);
	return bytes;
}

TEST(Run, LogsPastTwoAndFourGibibytes)
{
	// The LL keeps the products in 64 bits. 3 GiB is past the signed 32-bit limit, and 4 GiB is
	// 2^32, which would wrap to 0 in an unsigned 32-bit offset.
	const long long GiB = 1024LL * 1024 * 1024;
	struct Big {
		const char *name;
		long long size;
		std::string tail;
		std::string added;
	} logs[] = {
		{"3 GiB ending in today's header", 3 * GiB, HeaderOnDisk(EARLIER), TimeOnDisk(NOW)},
		{"4 GiB ending in a line with a tag", 4 * GiB,
		    "a line ~ that is not tarvel's" + std::string(31, '.') + "\r\n",
		    SEPARATOR + HeaderOnDisk(NOW)},
	};
	for (const Big &big : logs) {
		SCOPED_TRACE(big.name);
		TempDir dir;
		std::string log = dir.file("StartLog.txt");
		SparseLog(log, big.size, big.tail);
		RunResult run = RunTarvel(dir.path(), {}, Epoch(NOW));
		EXPECT_EQ(run.status, 0);
		EXPECT_EQ(run.out, "");
		struct stat st;
		ASSERT_EQ(stat(log.c_str(), &st), 0);
		EXPECT_EQ(st.st_size, big.size + (long long)big.added.size());
		// Reading from the start of the old tail shows that it was kept as well as what was added.
		EXPECT_EQ(Tail(log, big.size - (long long)big.tail.size()), big.tail + big.added);
	}
}

TEST(Run, WhatStandsInTheLogsPlace)
{
	for (const PlaceCase &c : PlaceCases()) {
		SCOPED_TRACE(c.name);
		TempDir dir;
		MakePlace(dir.path(), c.place);
		struct stat before;
		// For Place::File nothing may be there before the run; for the others the entry must
		// exist. lstat looks at the entry itself and does not follow a link.
		ASSERT_EQ(lstat(dir.file("StartLog.txt").c_str(), &before) == 0, c.place != Place::File);
		RunResult run = RunTarvel(dir.path(), {}, c.epoch);
		EXPECT_EQ(run.status, c.status);
		EXPECT_EQ(run.out, c.out);
		struct stat after;
		ASSERT_EQ(lstat(dir.file("StartLog.txt").c_str(), &after), 0);
		if (c.place == Place::File) {
			// The run that cannot format its time still leaves a log, but an empty one.
			EXPECT_EQ(ReadFile(dir.file("StartLog.txt")), "");
		} else {
			EXPECT_EQ(after.st_mode, before.st_mode);
		}
	}
}

// The runs here have a German locale; a program that honoured it would
// write "Di, Dez".
TEST(Run, TheLogIsInEnglishInAnyLanguage)
{
	TempDir dir;
	RunResult german = RunProgram("/bin/date", dir.path(), {"-d", "@" + std::to_string(Epoch(NOW)), "+%a, %b"},
	    {"LOCPATH=" + GermanLocales(), "LC_ALL=de_DE.UTF-8", "TZ=UTC"});
	// Without the German locale installed, English output from tarvel would prove nothing.
	ASSERT_EQ(german.out, "Di, Dez\n") << "no German locale to test with";

	ASSERT_EQ(RunTarvel(dir.path(), {}, Epoch(NOW)).status, 0);
	EXPECT_EQ(ReadFile(dir.file("StartLog.txt")).substr(0, 40), "~The Computer was started on Tue, Dec 22");
}

// Year 3001, past what the Windows C library converts, is logged here.
TEST(Run, AFarYearThatTakesFourDigits)
{
	TempDir dir;
	const struct tm FAR = At(3001, 6, 1, 8, 0, 0);
	RunResult run = RunTarvel(dir.path(), {}, Epoch(FAR));
	EXPECT_EQ(run.status, 0);
	EXPECT_EQ(ReadFile(dir.file("StartLog.txt")), HeaderOnDisk(FAR));
}

}  // namespace
