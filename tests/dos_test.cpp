// TARVEL.COM, the DOS build, under DOSBox: the same logs byte for byte and
// the same exit statuses as the Linux build, the same messages (CR LF
// line ends), /h through the DOS command processor, and one log carried
// on by both builds in turn.
//
// Each run boots DOSBox once, headless, its clock started at the run's
// instant with libfaketime; a batch file runs TARVEL.COM on drive C:, a
// scratch folder, with its output and exit status kept in files there.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>
#include <string>
#include <strings.h>
#include <vector>

#include "helpers.h"
#include "run_cases.h"

namespace {

const std::string BUILD = std::string(DOS_BUILD);

// The file in folder named name in any case: DOSBox makes new files in
// upper case.
std::string Named(const std::string &folder, const char *name)
{
	std::string found = folder + "/" + name;
	if (DIR *dir = opendir(folder.c_str())) {
		while (struct dirent *entry = readdir(dir))
			if (strcasecmp(entry->d_name, name) == 0)
				found = folder + "/" + entry->d_name;
		closedir(dir);
	}
	return found;
}

struct DosRun {
	int status;		// TARVEL.COM's exit status, or -1 when it did not run
	std::string out;	// what it wrote on standard output
};

// Runs "TARVEL.COM ARGS" in the folder c, drive C:, at the local time
// `when`; setup lines run in the batch file first.
DosRun RunDos(const std::string &c, const std::string &args, const struct tm &when,
    const std::string &setup = "")
{
	if (!Exists(BUILD + "/TARVEL.COM")) {
		ADD_FAILURE() << BUILD << "/TARVEL.COM is missing: build it with cmake --preset dos";
		return {-1, ""};
	}
	TempDir box;
	char instant[32];
	strftime(instant, sizeof instant, "@%Y-%m-%d %H:%M:%S", &when);
	WriteFile(c + "/RUN.BAT",
	    "@echo off\r\n" + setup + "D:\\TARVEL.COM " + args + " > C:\\OUT.TXT\r\n"
	    "IF ERRORLEVEL 1 GOTO one\r\necho 0 > C:\\RC.TXT\r\nGOTO done\r\n"
	    ":one\r\necho 1 > C:\\RC.TXT\r\n:done\r\n");
	WriteFile(box.file("dosbox.conf"),
	    "[sdl]\nnosound=true\n[mixer]\nnosound=true\n[speaker]\npcspeaker=false\ntandy=off\n"
	    "[autoexec]\nmount c \"" + c + "\"\nmount d \"" + BUILD + "\"\nc:\ncall RUN.BAT\nexit\n");
	RunResult run = RunProgram(DOSBOX_PROGRAM, box.path(), {"-noconsole", "-conf", box.file("dosbox.conf")},
	    {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", std::string("LD_PRELOAD=") + FAKETIME_LIB,
		std::string("FAKETIME=") + instant, "TZ=UTC", "FAKETIME_FMT"});
	std::string rc = ReadFile(Named(c, "RC.TXT"));
	DosRun result = {rc.empty() ? -1 : rc[0] - '0', ReadFile(Named(c, "OUT.TXT"))};
	for (const char *name : {"RUN.BAT", "RC.TXT", "OUT.TXT"})
		unlink(Named(c, name).c_str());
	EXPECT_EQ(run.status, 0) << "dosbox";
	return result;
}

std::string CrLf(const std::string &text)
{
	std::string out;
	for (char ch : text) {
		if (ch == '\n')
			out += '\r';
		out += ch;
	}
	return out;
}

TEST(Dos, LogsAsTheLinuxBuildDoes)
{
	for (const RunCase &c : StartLoggingCases()) {
		SCOPED_TRACE(c.name);
		TempDir dir;
		if (c.before != MISSING)
			WriteFile(dir.file("StartLog.txt"), c.before);
		DosRun run = RunDos(dir.path(), "", RUN_TIME);
		EXPECT_EQ(run.status, 0);
		EXPECT_EQ(run.out, "");
		EXPECT_EQ(ReadFile(Named(dir.path(), "StartLog.txt")), c.after);
	}
}

TEST(Dos, MessagesAndStatuses)
{
	struct Case {
		const char *args;
		bool folder;		// STARTLOG.TXT a folder
		std::string out;
		int status;
	} cases[] = {
		{"/?", false, CrLf(HELP), 1},
		{"-x", false, CrLf(IMPROPER), 1},
		{"", true, "Error opening file", 1},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.out.substr(0, 30));
		TempDir dir;
		if (c.folder) {
			ASSERT_EQ(mkdir(dir.file("STARTLOG.TXT").c_str(), 0755), 0);
		}
		DosRun run = RunDos(dir.path(), c.args, RUN_TIME);
		EXPECT_EQ(run.out, c.out);
		EXPECT_EQ(run.status, c.status);
		if (!c.folder) {
			EXPECT_EQ(ReadFile(Named(dir.path(), "StartLog.txt")), "");
		}
	}
}

// DOSBox's own ATTRIB does nothing to the host's files: a recording one
// at C:\WINDOWS\COMMAND\ATTRIB.COM shows that the right line ran, through
// the command processor COMSPEC names.
TEST(Dos, HideThroughTheCommandProcessor)
{
	TempDir dir;
	mkdir(dir.file("WINDOWS").c_str(), 0755);
	mkdir(dir.file("WINDOWS/COMMAND").c_str(), 0755);
	WriteFile(dir.file("WINDOWS/COMMAND/ATTRIB.COM"), ReadFile(BUILD + "/RECORD.COM"));
	DosRun run = RunDos(dir.path(), "/h", RUN_TIME);
	EXPECT_EQ(run.status, 0);
	EXPECT_EQ(run.out, "");
	EXPECT_EQ(ReadFile(Named(dir.path(), "ATTRIB.LOG")), "StartLog.txt +h\r\n");
	EXPECT_EQ(ReadFile(Named(dir.path(), "StartLog.txt")), HeaderOnDisk(RUN_TIME));

	// No ATTRIB there: the processor starts and says so; tarvel goes on.
	TempDir bare;
	DosRun none = RunDos(bare.path(), "/h", RUN_TIME);
	EXPECT_EQ(none.status, 0);
	EXPECT_EQ(none.out.find("Error setting attribute"), std::string::npos) << none.out;
	EXPECT_EQ(ReadFile(Named(bare.path(), "StartLog.txt")), HeaderOnDisk(RUN_TIME));

	// No processor at all.
	TempDir lost;
	DosRun nowhere = RunDos(lost.path(), "/h", RUN_TIME, "set COMSPEC=C:\\NONE.COM\r\n");
	EXPECT_EQ(nowhere.out, "Error setting attribute to file");
	EXPECT_EQ(nowhere.status, 0);
	EXPECT_EQ(ReadFile(Named(lost.path(), "StartLog.txt")), HeaderOnDisk(RUN_TIME));
}

// Linux, then DOS, then Linux again carry one log on; it ends byte for
// byte as the Linux build alone leaves it.
TEST(Dos, OneLogCarriedOnByBothBuilds)
{
	const struct tm instants[] = {
		At(2026, 12, 21, 8, 0, 0), At(2026, 12, 21, 13, 30, 5), At(2026, 12, 22, 0, 5, 9),
		At(2026, 12, 22, 12, 0, 0), At(2026, 12, 22, 23, 59, 58),
	};
	TempDir alone, both;
	for (size_t i = 0; i < sizeof instants / sizeof instants[0]; i++) {
		ASSERT_EQ(RunTarvel(alone.path(), {}, Epoch(instants[i])).status, 0);
		if (i % 2 == 1) {
			ASSERT_EQ(RunDos(both.path(), "", instants[i]).status, 0);
			std::string dos_name = Named(both.path(), "StartLog.txt");
			if (dos_name != both.file("StartLog.txt"))
				rename(dos_name.c_str(), both.file("StartLog.txt").c_str());
		} else {
			ASSERT_EQ(RunTarvel(both.path(), {}, Epoch(instants[i])).status, 0);
		}
	}
	EXPECT_EQ(ReadFile(both.file("StartLog.txt")), ReadFile(alone.file("StartLog.txt")));
}

// The whole program in 16 KiB.
TEST(Dos, TheProgramFitsIn16KiB)
{
	struct stat st;
	ASSERT_EQ(stat((BUILD + "/TARVEL.COM").c_str(), &st), 0);
	EXPECT_LE(st.st_size, 16 * 1024);
}

// The AUTOEXEC.BAT lines the README gives, in DOSBox: C: the machine's
// disk with the log in C:\LOGS and TARVEL.COM in C:\TOOLS, S: a folder
// standing in for the network drive.  Each start is logged and the log
// copied into the machine's folder on S:, and no STARTLOG.NEW is left.
TEST(Dos, TheAutoexecLinesCopyTheLogToTheNetworkDrive)
{
	std::string lines = ReadFile(TARVEL_SOURCE "/dist/autoexec.bat");
	std::string readme = ReadFile(TARVEL_SOURCE "/README.md");
	for (size_t from = 0, end; (end = lines.find("\r\n", from)) != std::string::npos; from = end + 2)
		EXPECT_NE(readme.find("  " + lines.substr(from, end - from) + "\n"), std::string::npos)
		    << "not in the README: " << lines.substr(from, end - from);
	TempDir c, s, box;
	mkdir(c.file("LOGS").c_str(), 0755);
	mkdir(c.file("TOOLS").c_str(), 0755);
	WriteFile(c.file("TOOLS/TARVEL.COM"), ReadFile(BUILD + "/TARVEL.COM"));
	WriteFile(c.file("RUN.BAT"), lines);
	WriteFile(box.file("dosbox.conf"),
	    "[sdl]\nnosound=true\n[mixer]\nnosound=true\n[speaker]\npcspeaker=false\ntandy=off\n"
	    "[autoexec]\nmount c \"" + c.path() + "\"\nmount s \"" + s.path() + "\"\nc:\ncall RUN.BAT\nexit\n");
	for (const char *instant : {"@2026-12-22 08:02:55", "@2026-12-22 13:30:47"}) {
		RunResult run = RunProgram(DOSBOX_PROGRAM, box.path(), {"-noconsole", "-conf", box.file("dosbox.conf")},
		    {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", std::string("LD_PRELOAD=") + FAKETIME_LIB,
			std::string("FAKETIME=") + instant, "TZ=UTC", "FAKETIME_FMT"});
		EXPECT_EQ(run.status, 0) << "dosbox";
		std::string folder = Named(s.path(), "PC07"), log = ReadFile(Named(c.file("LOGS"), "STARTLOG.TXT"));
		EXPECT_EQ(ReadFile(Named(folder, "STARTLOG.TXT")), log) << instant;
		EXPECT_FALSE(Exists(Named(folder, "STARTLOG.NEW"))) << instant;
	}
	EXPECT_EQ(ReadFile(Named(Named(s.path(), "PC07"), "STARTLOG.TXT")).size(), 2 * 62u);
}

}  // namespace
