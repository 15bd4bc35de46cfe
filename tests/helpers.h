// Small helpers shared by the tests: a scratch folder per test, whole-file
// reads and writes, and dated lines built from a calendar date.
#ifndef TARVEL_TEST_HELPERS_H
#define TARVEL_TEST_HELPERS_H

#include <string>
#include <sys/types.h>
#include <time.h>

// A fresh folder under TMPDIR, removed with everything in it at the end.
class TempDir {
public:
	TempDir();
	~TempDir();
	TempDir(const TempDir &) = delete;
	TempDir &operator=(const TempDir &) = delete;
	const std::string &path() const { return path_; }
	std::string file(const std::string &name) const { return path_ + "/" + name; }

private:
	std::string path_;
};

void WriteFile(const std::string &path, const std::string &bytes);
std::string ReadFile(const std::string &path);
bool Exists(const std::string &path);

// Writes to path until the file system holding it is full.
void FillUp(const std::string &path);

// Sets or clears the append-only attribute (as root); false when the
// file system does not take it.
bool AppendOnly(const std::string &path, bool on);

// Broken-down time of a calendar date and time, weekday filled in.
struct tm At(int year, int month, int day, int hour, int minute, int second);

// Seconds since 1970 of a broken-down UTC time.
long long Epoch(struct tm when);

// The dated lines tarvel writes, as they stand on disk (CR LF).
std::string HeaderOnDisk(const struct tm &when);
std::string TimeOnDisk(const struct tm &when);
const char SEPARATOR[] = "\r\n";

// Running the real binary, as a user would, at a frozen local time.
#include <functional>
#include <vector>

struct RunResult {
	int status;		// exit status, or 128 + signal
	std::string out;	// everything written to standard output
};

// Runs a program in the folder cwd with the given arguments and the test's
// environment changed by env ("NAME=value" sets, "NAME" removes).  setup,
// when given, runs in the child just before the program starts.
using ChildSetup = std::function<void()>;
RunResult RunProgram(const std::string &program, const std::string &cwd,
    const std::vector<std::string> &args, const std::vector<std::string> &env = {},
    const ChildSetup &setup = nullptr);

// The same, without waiting: its standard output goes to out.  WaitFor
// gives the exit status, or 128 + signal.
pid_t StartProgram(const std::string &program, const std::string &cwd,
    const std::vector<std::string> &args, const std::vector<std::string> &env,
    const ChildSetup &setup, int out);
int WaitFor(pid_t pid);

// The folder of a German locale, de_DE.UTF-8, made for the tests.
const std::string &GermanLocales();

// The environment tarvel runs in under test: its clock stopped at the
// instant `epoch` (seconds since 1970), TZ set to tz, the language German.
std::vector<std::string> TarvelEnvironment(long long epoch, const char *tz);

// The programs under test, in the build tree.
extern const char *const TARVEL;
std::string StandIn(const char *name);	// libexec/tarvel/NAME

// strace's arguments to run tarvel in the test's environment, traced
// with the given options (strace is the program to run them with).
std::vector<std::string> StracedTarvel(const std::vector<std::string> &options, long long epoch);

// Runs tarvel in the folder cwd with the given arguments in that
// environment; entries of env are applied last.
RunResult RunTarvel(const std::string &cwd, const std::vector<std::string> &args,
    long long epoch, const char *tz = "UTC", const std::vector<std::string> &env = {},
    const ChildSetup &setup = nullptr);
#endif
