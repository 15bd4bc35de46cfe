/*
 * Gives the tests scratch folders, dated lines as they stand on disk, and child processes with a
 * chosen folder, environment and standard output. RunTarvel builds the environment with
 * TarvelEnvironment and hands it to RunProgram, which reads a pipe filled by StartProgram's child
 * and then takes the status from WaitFor. StracedTarvel turns the same environment into arguments
 * for strace instead. Expected lines come from Header_Line and Time_Line, passed through OnDisk.
 * The German locale folder is shared on disk between test processes and looked up once in each.
 */
#include "helpers.h"

#include <fcntl.h>
#include <stdlib.h>
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <linux/fs.h>

#include <fstream>
#include <sstream>
#include <stdexcept>


#include "run_cases.h"
#include "tarvel.h"

TempDir::TempDir()
{
	const char *base = getenv("TMPDIR");
	// mkdtemp writes over the six X's in place, so the pattern is a writable string. An empty
	// TMPDIR counts as unset.
	std::string pattern = std::string(base && *base ? base : "/tmp") + "/tarvel-test-XXXXXX";
	if (mkdtemp(&pattern[0]) == nullptr)
		throw std::runtime_error("mkdtemp failed");
	path_ = pattern;
}

static int RemoveOne(const char *path, const struct stat *, int, struct FTW *)
{
	return remove(path);
}

TempDir::~TempDir()
{
	// FTW_DEPTH visits a folder after its contents, since remove takes only empty folders;
	// FTW_PHYS removes a symlink itself instead of following it out of the tree.
	nftw(path_.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
}

void WriteFile(const std::string &path, const std::string &bytes)
{
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out << bytes;
	if (!out)
		throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string &path)
{
	// A file that cannot be opened reads as an empty string, just as an empty file does.
	std::ifstream in(path, std::ios::binary);
	std::ostringstream all;
	all << in.rdbuf();
	return all.str();
}

bool Exists(const std::string &path)
{
	struct stat st;
	// lstat does not follow links, so a dangling symlink exists too.
	return lstat(path.c_str(), &st) == 0;
}

void FillUp(const std::string &path)
{
	int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
	if (fd < 0)
		throw std::runtime_error("cannot make " + path);
	std::string block(4096, 'z');
	// Whole blocks take most of the space; single bytes then take what a block could not use. The
	// file stays, as it holds the space.
	while (write(fd, block.data(), block.size()) > 0)
		;
	while (write(fd, block.data(), 1) > 0)
		;
	close(fd);
}

bool AppendOnly(const std::string &path, bool on)
{
	int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
	int flags = 0;
	// The flags are read first so that setting them changes FS_APPEND_FL and keeps the file's
	// other attributes.
	bool done = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
	if (done) {
		flags = on ? flags | FS_APPEND_FL : flags & ~FS_APPEND_FL;
		done = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
	}
	if (fd >= 0)
		close(fd);
	return done;
}

struct tm At(int year, int month, int day, int hour, int minute, int second)
{
	struct tm when = {};
	when.tm_year = year - 1900;
	when.tm_mon = month - 1;
	when.tm_mday = day;
	when.tm_hour = hour;
	when.tm_min = minute;
	when.tm_sec = second;
	// timegm reads the fields as UTC and gmtime_r derives the weekday. Fields out of range carry
	// over: February 30 2026 becomes March 2.
	time_t t = timegm(&when);
	gmtime_r(&t, &when);
	return when;
}

long long Epoch(struct tm when)
{
	return (long long)timegm(&when);
}

static std::string OnDisk(const char *line)
{
	std::string disk;
	// Stops at the first NUL, so the line must be terminated; "a\n" becomes "a\r\n".
	for (const char *p = line; *p; p++) {
		if (*p == '\n')
			disk += '\r';
		disk += *p;
	}
	return disk;
}

std::string HeaderOnDisk(const struct tm &when)
{
	char line[LINE_BUFFER] = {};
	Header_Line(line, &when);
	return OnDisk(line);
}

std::string TimeOnDisk(const struct tm &when)
{
	char line[LINE_BUFFER] = {};
	Time_Line(line, &when);
	return OnDisk(line);
}

#include <sys/wait.h>

#include <gtest/gtest.h>

const char *const TARVEL = TARVEL_BIN;

std::string StandIn(const char *name)
{
	std::string bin = TARVEL_BIN;
	// Cuts at the last "/bin/": /b/bin/tarvel and "x" give /b/libexec/tarvel/x.
	return bin.substr(0, bin.rfind("/bin/")) + "/libexec/tarvel/" + name;
}

pid_t StartProgram(const std::string &program, const std::string &cwd,
    const std::vector<std::string> &args, const std::vector<std::string> &env,
    const ChildSetup &setup, int out)
{
	std::vector<char *> argv;
	argv.push_back(const_cast<char *>(program.c_str()));
	for (const std::string &arg : args)
		argv.push_back(const_cast<char *>(arg.c_str()));
	argv.push_back(nullptr);

	pid_t pid = fork();
	if (pid != 0)
		return pid;
	if (out != STDOUT_FILENO) {
		// The copy dup2 makes is not close-on-exec, so it survives execv even when out itself
		// would not.
		dup2(out, STDOUT_FILENO);
		close(out);
	}
	// Entries apply in order, so the last one for a name wins. The first '=' splits, so a value
	// may hold more of them: "ASAN_OPTIONS=detect_leaks=0" sets ASAN_OPTIONS to "detect_leaks=0".
	for (const std::string &entry : env) {
		size_t eq = entry.find('=');
		if (eq == std::string::npos)
			unsetenv(entry.c_str());
		else
			setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
	}
	if (chdir(cwd.c_str()) != 0)
		_exit(127);
	if (setup)
		setup();
	execv(program.c_str(), argv.data());
	// _exit skips the exit handlers and stdio buffers inherited from the test process, which would
	// otherwise run and be flushed twice.
	_exit(127);
}

int WaitFor(pid_t pid)
{
	int status = 0;
	if (waitpid(pid, &status, 0) < 0)
		return -1;
	return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

RunResult RunProgram(const std::string &program, const std::string &cwd,
    const std::vector<std::string> &args, const std::vector<std::string> &env,
    const ChildSetup &setup)
{
	RunResult result = {-1, ""};
	int out[2];
	if (pipe2(out, O_CLOEXEC) != 0)
		return result;
	pid_t pid = StartProgram(program, cwd, args, env, setup, out[1]);
	// While the parent keeps its write end open, the read below can never see end of file.
	close(out[1]);
	char buffer[4096];
	ssize_t n;
	// Reading comes before waiting: a child that fills the pipe blocks until someone reads, and
	// waiting first would then never end.
	while ((n = read(out[0], buffer, sizeof buffer)) > 0)
		result.out.append(buffer, n);
	close(out[0]);
	result.status = WaitFor(pid);
	return result;
}

// A German locale made for the tests with localedef, so that it exists
// whatever the machine has installed.  Made once in the build tree, its
// folder goes in LOCPATH; tests running together race to rename theirs.
const std::string &GermanLocales()
{
	static const std::string folder = [] {
		std::string locale = std::string(LOCALE_DIR) + "/de_DE.UTF-8";
		if (Exists(locale))
			return std::string(LOCALE_DIR);
		mkdir(LOCALE_DIR, 0755);
		std::string made = locale + ".XXXXXX";
		if (mkdtemp(&made[0]) == nullptr) {
			ADD_FAILURE() << "cannot make a folder in " << LOCALE_DIR;
			return std::string(LOCALE_DIR);
		}
		std::string make = "localedef -i de_DE -f UTF-8 " + made + " >/dev/null 2>&1";
		if (system(make.c_str()) != 0)
			ADD_FAILURE() << "localedef cannot make de_DE.UTF-8 (Debian package locales)";
		// A folder cannot be renamed onto one that has files in it, so whoever loses the race
		// deletes its own copy and uses the winner's.
		if (rename(made.c_str(), locale.c_str()) != 0)
			nftw(made.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
		return std::string(LOCALE_DIR);
	}();
	return folder;
}

// libfaketime sets itself up at its first call, and allocates as it does;
// AddressSanitizer reads the clock when it first fills a class of block
// sizes, unless it never gives memory back to the system.  Preloaded into
// a sanitized tarvel, the two could wait on each other before main.
const char NO_CLOCK_IN_ALLOCATOR[] = "allocator_release_to_os_interval_ms=-1";

std::vector<std::string> TarvelEnvironment(long long epoch, const char *tz)
{
	// Options already set are kept in front, because an entry of the environment replaces the
	// variable whole.
	const char *pszAsan = getenv("ASAN_OPTIONS");

	if (!Exists(FAKETIME_LIB))
		ADD_FAILURE() << "libfaketime is missing (Debian package faketime)";
	return {
		"ASAN_OPTIONS=" + std::string(pszAsan != NULL ? pszAsan : "") + ":" + NO_CLOCK_IN_ALLOCATOR,
		"LOCPATH=" + GermanLocales(),
		std::string("LD_PRELOAD=") + FAKETIME_LIB,
		"FAKETIME_FMT=%s",
		"FAKETIME=" + std::to_string(epoch),
		std::string("TZ=") + tz,
		// The log is the same in every language.
		"LANG=de_DE.UTF-8",
		"LC_ALL=de_DE.UTF-8",
	};
}

RunResult RunTarvel(const std::string &cwd, const std::vector<std::string> &args,
    long long epoch, const char *tz, const std::vector<std::string> &env,
    const ChildSetup &setup)
{
	std::vector<std::string> all = TarvelEnvironment(epoch, tz);
	all.insert(all.end(), env.begin(), env.end());
	return RunProgram(TARVEL_BIN, cwd, args, all, setup);
}

// The path must be free: mkdir, mkfifo and symlink fail on an existing name. Place::File makes
// nothing.
void MakePlace(const std::string &dir, Place place)
{
	std::string log = dir + "/StartLog.txt";
	int made = 0;
	switch (place) {
	case Place::File: return;
	case Place::Folder: made = mkdir(log.c_str(), 0755); break;
	case Place::Fifo: made = mkfifo(log.c_str(), 0644); break;
	case Place::DevFull: made = symlink("/dev/full", log.c_str()); break;
	case Place::DevNull: made = symlink("/dev/null", log.c_str()); break;
	}
	if (made != 0)
		ADD_FAILURE() << "cannot make " << log;
}

std::vector<std::string> StracedTarvel(const std::vector<std::string> &options, long long epoch)
{
	std::vector<std::string> args = {"-qq"};
	args.insert(args.end(), options.begin(), options.end());
	// With -E the variables reach only the traced program, so strace itself runs without the
	// preloaded library and the stopped clock.
	for (const std::string &entry : TarvelEnvironment(epoch, "UTC"))
		args.insert(args.end(), {"-E", entry});
	// LeakSanitizer cannot work under ptrace.
	args.insert(args.end(), {"-E", std::string("ASAN_OPTIONS=detect_leaks=0:") + NO_CLOCK_IN_ALLOCATOR, TARVEL_BIN});
	return args;
}
