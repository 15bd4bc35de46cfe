// Where startlog's outputs go: a regular file or nothing is replaced
// whole, a device is written in place, and a link, a FIFO or a folder in
// an output's place is refused before it is written, never written
// through, however it changes under a run.  Then the host's calls that a
// share's reading stands on: nothing past what the admin named is
// followed, no FIFO is waited on, and a sparse file is told.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host.h"
#include "output.h"
#include "reader_helpers.h"

namespace {

// The names in a folder but . and .., sorted.
std::vector<std::string> Names(const std::string &folder)
{
	std::vector<std::string> names;
	if (DIR *dir = opendir(folder.c_str())) {
		while (struct dirent *entry = readdir(dir))
			if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
				names.push_back(entry->d_name);
		closedir(dir);
	}
	std::sort(names.begin(), names.end());
	return names;
}

std::string Target(const std::string &path)
{
	char target[4096];
	ssize_t length = readlink(path.c_str(), target, sizeof target);
	return length < 0 ? "" : std::string(target, (size_t)length);
}

// A file's modification time set back by seconds, the file itself if it
// is a link.
void Age(const std::string &path, long seconds)
{
	struct timeval times[2];
	gettimeofday(&times[0], nullptr);
	times[0].tv_sec -= seconds;
	times[1] = times[0];
	lutimes(path.c_str(), times);
}

const std::string LOG = Header("Mon", "Dec 21 2026", "07:58:12 AM") + Time("01:30:47 PM") + "\r\n" +
    Header("Tue", "Dec 22 2026", "08:02:55 AM");
const std::string THEIRS = "a file of someone else's\n";

class OutputTargets : public LogFolder {};

// What each kind of target gets, from each option that writes a file:
// a link (to a file, to a FIFO, to nothing), a FIFO or a folder is
// refused at once, what it leads to untouched and nothing left beside
// it; a device is written in place; a file or nothing is replaced.
TEST_F(OutputTargets, OnlyAFileOrNothingIsReplacedAndADeviceWrittenInPlace)
{
	std::string log = Log("pc", LOG);
	Output listing = Startlog(dir.path(), {log});
	ASSERT_EQ(listing.status, 0) << listing.err;
	ASSERT_FALSE(listing.out.empty());

	struct Case {
		const char *what;
		std::function<void(const std::string &folder)> plant;  // what is in out's place
		std::string target;                                  // the output named
		int status;
		std::string err;  // all of standard error
		bool all_options;
	};
	const std::string LINK = "startlog: out: a link: the output is not written through it\n",
			  NOT_REGULAR = "startlog: out: not a regular file\n";
	auto file = [](const std::string &name) {
		return [name](const std::string &folder) { WriteFile(folder + "/" + name, THEIRS); };
	};
	std::vector<Case> cases = {
	    {"a link to a file",
		[&](const std::string &folder) {
			file("theirs")(folder);
			ASSERT_EQ(symlink("theirs", (folder + "/out").c_str()), 0);
		},
		"out", 1, LINK, true},
	    {"a link to a FIFO",
		[](const std::string &folder) {
			ASSERT_EQ(mkfifo((folder + "/fifo").c_str(), 0644), 0);
			ASSERT_EQ(symlink("fifo", (folder + "/out").c_str()), 0);
		},
		"out", 1, LINK, true},
	    {"a link to nothing",
		[](const std::string &folder) { ASSERT_EQ(symlink("nothing", (folder + "/out").c_str()), 0); }, "out", 1,
		LINK, true},
	    {"a link to /dev/null",
		[](const std::string &folder) { ASSERT_EQ(symlink("/dev/null", (folder + "/out").c_str()), 0); }, "out",
		1, LINK, true},
	    {"a FIFO", [](const std::string &folder) { ASSERT_EQ(mkfifo((folder + "/out").c_str(), 0644), 0); }, "out",
		1, NOT_REGULAR, true},
	    {"a folder", [](const std::string &folder) { ASSERT_EQ(mkdir((folder + "/out").c_str(), 0755), 0); },
		"out", 1, NOT_REGULAR, true},
	    {"/dev/null", nullptr, "/dev/null", 0, "", true},
	    {"/dev/full", nullptr, "/dev/full", 1, "startlog: /dev/full: " + std::string(strerror(ENOSPC)) + "\n",
		true},
	    {"standard output by its name", nullptr, "/dev/stdout", 0, "", false},
	    {"a file", file("out"), "out", 0, "", true},
	    {"nothing", nullptr, "out", 0, "", true},
	};
	const char *OPTIONS[] = {"--output=", "--report=", "--calendar=", "--calendar-hours="};
	for (const Case &c : cases)
		for (const char *option : OPTIONS) {
			if (!c.all_options && option != OPTIONS[0])
				continue;
			SCOPED_TRACE(std::string(c.what) + ", " + option);
			TempDir place;
			std::string folder = place.file("to");
			ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
			if (c.plant)
				c.plant(folder);
			// A second name of a file in out's place keeps what it held.
			struct stat planted;
			bool file_there = c.target == "out" && lstat((folder + "/out").c_str(), &planted) == 0 &&
			    S_ISREG(planted.st_mode);
			if (file_there) {
				ASSERT_EQ(link((folder + "/out").c_str(), (folder + "/kept").c_str()), 0);
			}
			std::vector<std::string> before = Names(folder);
			std::string led = Target(folder + "/out");
			std::string target = c.target == "out" ? folder + "/out" : c.target;
			Output run = Startlog(dir.path(), {option + target, dir.file(log)}, [] {
				umask(027);
				alarm(20);  // a FIFO waited on ends the run
			});
			// The messages name the target as out.
			std::string err = run.err;
			for (size_t at; (at = err.find(folder + "/")) != std::string::npos;)
				err.erase(at, folder.size() + 1);
			EXPECT_EQ(run.status, c.status) << run.err;
			EXPECT_EQ(err, c.err);
			if (Exists(folder + "/theirs")) {
				EXPECT_EQ(ReadFile(folder + "/theirs"), THEIRS);
			}
			if (c.status != 0 || c.target != "out") {
				// Nothing made, nothing changed.
				EXPECT_EQ(Names(folder), before);
				EXPECT_EQ(Target(folder + "/out"), led);
				if (c.target == "/dev/stdout") {
					EXPECT_EQ(run.out, listing.out);
				}
				continue;
			}
			std::vector<std::string> after = before;
			if (!file_there)
				after.push_back("out");
			std::sort(after.begin(), after.end());
			EXPECT_EQ(Names(folder), after);
			struct stat status;
			ASSERT_EQ(lstat((folder + "/out").c_str(), &status), 0);
			EXPECT_TRUE(S_ISREG(status.st_mode));
			EXPECT_EQ(status.st_mode & 0777, 0640u);
			EXPECT_EQ(status.st_nlink, 1u);
			if (option == OPTIONS[0])
				EXPECT_EQ(ReadFile(folder + "/out"), listing.out);
			else {
				EXPECT_NE(ReadFile(folder + "/out").find("pc"), std::string::npos);
			}
			if (file_there) {
				EXPECT_EQ(ReadFile(folder + "/kept"), THEIRS);
			}
		}
}

// A run stopped while it writes leaves no file beside its target and the
// old one as it was: the file being written has no name until it is
// whole (Linux).
TEST_F(OutputTargets, AKilledRunLeavesNothingBeside)
{
	WriteFile(dir.file("out"), "old");
	int ready[2];
	ASSERT_EQ(pipe(ready), 0);
	pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0) {
		close(ready[0]);
		try {
			ReplacedFile file(dir.file("out"));
			file.open();
			for (int i = 0; i < 1000; i++)
				std::fputs("a line of a listing half written\n", file.file());
			std::fflush(file.file());
			// Told while the file is open, before it is committed.
			(void)!write(ready[1], "w", 1);
			pause();
		} catch (...) {
		}
		_exit(1);
	}
	close(ready[1]);
	char c = 0;
	ASSERT_EQ(read(ready[0], &c, 1), 1);
	close(ready[0]);
	EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"out"});  // while it writes
	kill(child, SIGKILL);
	EXPECT_EQ(WaitFor(child), 128 + SIGKILL);
	EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"out"});
	EXPECT_EQ(ReadFile(dir.file("out")), "old");

	// The real program, killed as it syncs what it wrote, for a file
	// there and for none.
	std::string log = Log("pc", LOG);
	for (const char *option : {"--output=", "--report="})
		for (bool there : {true, false}) {
			SCOPED_TRACE(std::string(option) + (there ? " over a file" : " where none is"));
			TempDir place;
			if (there)
				WriteFile(place.file("out"), "old");
			RunResult run = RunProgram("/bin/sh", dir.path(),
			    {"-c", "command -v strace >/dev/null || exit 77; exec strace -f -o /dev/null -e trace=fsync "
				   "-e inject=fsync:signal=SIGKILL \"$0\" \"$1\" \"$2\"",
				STARTLOG, option + place.file("out"), log});
			if (run.status == 77)
				GTEST_SKIP() << "no strace";
			EXPECT_EQ(run.status, 128 + SIGKILL);
			EXPECT_EQ(Names(place.path()), there ? std::vector<std::string>{"out"} : std::vector<std::string>{});
			if (there) {
				EXPECT_EQ(ReadFile(place.file("out")), "old");
			}
		}
}

// A run removes what an earlier run stopped on the way left beside the
// same target: its own pattern only, its user's regular files, an hour
// old; nothing else.
TEST_F(OutputTargets, ARunRemovesOnlyItsOwnStaleFiles)
{
	std::string log = Log("pc", LOG);
	struct Stale {
		const char *name;
		bool removed;
		std::function<void(const std::string &path)> make;
		long age;
	};
	auto regular = [](const std::string &path) { WriteFile(path, "stale"); };
	std::vector<Stale> stale = {
	    {".out.Ab3dE9", true, regular, 7200},
	    {".out.Zz9yX1", false, regular, 60},  // a run still writing it
	    {".out.Ab3dE", false, regular, 7200},
	    {".out.Ab3dE9x", false, regular, 7200},
	    {".out.Ab-dE9", false, regular, 7200},
	    {"out.Ab3dE9", false, regular, 7200},
	    {".other.Ab3dE9", false, regular, 7200},
	    {".out.Qq1Qq1", false, [](const std::string &path) { ASSERT_EQ(symlink("/dev/null", path.c_str()), 0); },
		7200},
	    {".out.Dd1Dd1", false, [](const std::string &path) { ASSERT_EQ(mkdir(path.c_str(), 0755), 0); }, 7200},
	};
	if (geteuid() == 0)
		stale.push_back({".out.Uu1Uu1", false,
		    [](const std::string &path) {
			    WriteFile(path, "another user's");
			    ASSERT_EQ(lchown(path.c_str(), 65534, 65534), 0);
		    },
		    7200});
	TempDir place;
	for (const Stale &s : stale) {
		s.make(place.file(s.name));
		Age(place.file(s.name), s.age);
	}
	Output run = Startlog(dir.path(), {"--output=" + place.file("out"), log});
	EXPECT_EQ(run.status, 0) << run.err;
	for (const Stale &s : stale) {
		struct stat status;
		EXPECT_EQ(lstat(place.file(s.name).c_str(), &status) != 0, s.removed) << s.name;
	}
	EXPECT_TRUE(Exists(place.file("out")));
}

// The target swapped again and again under the runs, between a link to a
// file of another's and a link to /dev/null, or a plain file: the file
// the link leads to is never written.
TEST_F(OutputTargets, ATargetSwappedUnderTheRunsIsNeverWrittenThrough)
{
	std::string log = Log("pc", LOG);
	for (bool plain : {false, true}) {
		SCOPED_TRACE(plain ? "a file and a link" : "two links");
		TempDir place;
		std::string out = place.file("out"), theirs = place.file("theirs"), a = place.file("a"),
			    b = place.file("b");
		WriteFile(theirs, THEIRS);
		WriteFile(out, "old");
		pid_t swapper = fork();
		ASSERT_GE(swapper, 0);
		if (swapper == 0) {
			for (;;) {
				if (plain) {
					int fd = open(a.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
					close(fd);
				} else
					(void)!symlink("/dev/null", a.c_str());
				rename(a.c_str(), out.c_str());
				(void)!symlink(theirs.c_str(), b.c_str());
				rename(b.c_str(), out.c_str());
			}
		}
		int written = 0;
		for (int i = 0; i < 20; i++) {
			Output run = Startlog(dir.path(), {"--output=" + out, log});
			EXPECT_TRUE(run.status == 0 || run.status == 1) << run.err;
			written += run.status == 0;
		}
		kill(swapper, SIGKILL);
		WaitFor(swapper);
		EXPECT_EQ(ReadFile(theirs), THEIRS);
		std::vector<std::string> names = Names(place.path());
		names.erase(std::remove_if(names.begin(), names.end(),
				[](const std::string &name) { return name == "a" || name == "b"; }),
		    names.end());
		EXPECT_EQ(names, (std::vector<std::string>{"out", "theirs"}));
		if (!plain) {
			EXPECT_EQ(written, 0);
		}
	}
}

// The host's calls beneath a share's reading, on a share of links.
class FoundInAShare : public ::testing::Test {
protected:
	TempDir dir;
	std::string share, admin;

	void SetUp() override
	{
		share = dir.file("share");
		admin = dir.file("admin");  // the admin's own link to the share
		ASSERT_EQ(mkdir(share.c_str(), 0755), 0);
		ASSERT_EQ(symlink("share", admin.c_str()), 0);
		for (const char *machine : {"pc1", "pc3", "pc4"})
			ASSERT_EQ(mkdir((share + "/" + machine).c_str(), 0755), 0);
		WriteFile(share + "/pc1/StartLog.txt", LOG);
		ASSERT_EQ(symlink("pc1", (share + "/pc2").c_str()), 0);
		ASSERT_EQ(symlink("../pc1/StartLog.txt", (share + "/pc3/StartLog.txt").c_str()), 0);
		ASSERT_EQ(mkfifo((share + "/pc4/StartLog.txt").c_str(), 0644), 0);
	}
};

// Each name past what the admin named is reached where it is: a link on the
// way fails with ELOOP, a link at the end is one (and is not opened), a
// FIFO is opened without waiting; the admin's own link is followed.
TEST_F(FoundInAShare, NothingPastWhatTheAdminNamedIsFollowed)
{
	struct Case {
		std::string path;
		size_t theirs;  // past the admin's folder, or npos: the whole path
		int error;      // LookFound's, 0 when it looks
		host::Kind kind;
		int open_error;  // OpenLog's
	};
	const size_t ADMINS = 0, WHOLE = std::string::npos;
	std::vector<Case> cases = {
	    {"/pc1/StartLog.txt", ADMINS, 0, host::Kind::Regular, 0},
	    {"/pc2/StartLog.txt", ADMINS, ELOOP, host::Kind::Other, ELOOP},
	    {"/pc2/StartLog.txt", WHOLE, 0, host::Kind::Regular, 0},
	    {"/pc3/StartLog.txt", ADMINS, 0, host::Kind::Link, ELOOP},
	    {"/pc3/StartLog.txt", WHOLE, 0, host::Kind::Regular, 0},
	    {"/pc2", ADMINS, 0, host::Kind::Link, ELOOP},
	    {"/pc4/StartLog.txt", ADMINS, 0, host::Kind::Fifo, 0},
	    {"/pc9/StartLog.txt", ADMINS, ENOENT, host::Kind::Other, ENOENT},
	    {"//pc2//StartLog.txt", ADMINS, ELOOP, host::Kind::Other, ELOOP},
	};
	host::Status log;
	ASSERT_TRUE(host::Look(share + "/pc1/StartLog.txt", log));
	for (const Case &c : cases) {
		std::string path = admin + c.path;
		size_t theirs = c.theirs == WHOLE ? path.size() : admin.size();
		SCOPED_TRACE(path + (c.theirs == WHOLE ? ", all the admin's" : ""));
		host::Status status;
		errno = 0;
		bool looked = host::LookFound(path, theirs, status);
		EXPECT_EQ(looked ? 0 : errno, c.error);
		if (looked) {
			EXPECT_EQ(status.kind, c.kind);
		}
		errno = 0;
		host::Status opened;
		int file = host::OpenLog(path, theirs, opened);
		EXPECT_EQ(file >= 0 ? 0 : errno, c.open_error);
		if (file < 0)
			continue;
		EXPECT_EQ(opened.kind, c.kind);
		if (c.kind == host::Kind::Regular) {
			EXPECT_EQ(opened.id, log.id);
			EXPECT_EQ(opened.size, LOG.size());
			EXPECT_EQ(status.id, log.id);
		}
		host::CloseLog(file);
	}
	// A name cut in two by what the admin named is the share's whole.
	host::Status status;
	std::string cut = admin + "/pc2/StartLog.txt";
	EXPECT_FALSE(host::LookFound(cut, admin.size() + 3, status));
	EXPECT_EQ(errno, ELOOP);
}

// A folder of the share is listed as it is: a link is one, and no
// folder; a link on the way to it is not gone through.
TEST_F(FoundInAShare, AFolderIsListedWhereItIs)
{
	std::vector<host::Entry> entries;
	ASSERT_TRUE(host::List(admin, admin.size(), entries, true));
	std::sort(entries.begin(), entries.end(),
	    [](const host::Entry &a, const host::Entry &b) { return a.name < b.name; });
	std::vector<std::string> seen;
	for (const host::Entry &entry : entries)
		seen.push_back(entry.name + (entry.folder ? " folder" : "") + (entry.link ? " link" : ""));
	EXPECT_EQ(seen, (std::vector<std::string>{"pc1 folder", "pc2 link", "pc3 folder", "pc4 folder"}));

	entries.clear();
	errno = 0;
	EXPECT_FALSE(host::List(admin + "/pc2", admin.size(), entries, true));
	EXPECT_EQ(errno, ELOOP);
	EXPECT_TRUE(entries.empty());
	// The admin's own link to a machine's folder is the admin's.
	std::string pc2 = admin + "/pc2";
	ASSERT_TRUE(host::List(pc2, pc2.size(), entries, true));
	ASSERT_EQ(entries.size(), 1u);
	EXPECT_EQ(entries[0].name, "StartLog.txt");
	EXPECT_FALSE(entries[0].folder || entries[0].link);
}

// A file's names and bytes, and a hole before its end, told by what was
// opened; the offset the test leaves as it was.
TEST_F(FoundInAShare, NamesBytesAndHoles)
{
	std::string path = share + "/pc1/StartLog.txt", sparse = share + "/sparse";
	ASSERT_EQ(link(path.c_str(), (share + "/other").c_str()), 0);
	int fd = open(sparse.c_str(), O_WRONLY | O_CREAT, 0644);
	ASSERT_GE(fd, 0);
	ASSERT_EQ(write(fd, "~", 1), 1);
	ASSERT_EQ(ftruncate(fd, 4 << 20), 0);
	close(fd);
	struct {
		std::string path;
		unsigned long links;
		unsigned long long size;
		bool holed;
	} cases[] = {{path, 2, LOG.size(), false}, {sparse, 1, 4 << 20, true}};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.path);
		host::Status status;
		int file = host::OpenLog(c.path, share.size(), status);
		ASSERT_GE(file, 0);
		EXPECT_EQ(status.links, c.links);
		EXPECT_EQ(status.size, c.size);
		char first = 0;
		ASSERT_EQ(host::ReadLog(file, &first, 1), 1);
		EXPECT_EQ(first, '~');
		off_t at = lseek(file, 0, SEEK_CUR);
		EXPECT_EQ(host::Holed(file, status.size), c.holed);
		EXPECT_EQ(lseek(file, 0, SEEK_CUR), at);
		host::CloseLog(file);
	}
}

}  // namespace
