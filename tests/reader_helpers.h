// What the reader's tests share: dated lines as tarvel writes them, a
// run of the real startlog, and a folder of machines' logs.
#ifndef STARTLOG_TEST_READER_HELPERS_H
#define STARTLOG_TEST_READER_HELPERS_H

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "helpers.h"

inline std::string Header(const char *weekday, const char *date, const char *time)
{
	return std::string("~The Computer was started on ") + weekday + ", " + date + " at " + time + "\r\n";
}

inline std::string Time(const char *time)
{
	return std::string(49, ' ') + time + "\r\n";
}

struct Output {
	int status;
	std::string out, err;
};

// startlog in the folder cwd; its standard error kept apart.  Limits, if
// given, are set in the child before it runs.
inline Output Startlog(const std::string &cwd, const std::vector<std::string> &args,
    const std::function<void()> &limits = nullptr, const std::vector<std::string> &env = {})
{
	TempDir errors;
	std::string err = errors.file("err");
	RunResult run = RunProgram(STARTLOG, cwd, args, env, [&] {
		int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
		dup2(fd, STDERR_FILENO);
		close(fd);
		if (limits)
			limits();
	});
	return {run.status, run.out, ReadFile(err)};
}

const rlim_t MiB = 1024 * 1024;

// The limits a fleet must run in: 256 open files, and without the
// sanitizers (which reserve terabytes of address space) the memory given.
inline std::function<void()> Limits(rlim_t address_space)
{
	return [address_space] {
		struct rlimit files = {256, 256};
		setrlimit(RLIMIT_NOFILE, &files);
#if !defined(TARVEL_SANITIZE)
		struct rlimit memory = {address_space, address_space};
		setrlimit(RLIMIT_AS, &memory);
#else
		(void)address_space;
#endif
	};
}

// A folder of machines, each with its StartLog.txt.
class LogFolder : public ::testing::Test {
protected:
	TempDir dir;
	// The log's path from the folder.
	std::string Log(const std::string &machine, const std::string &bytes)
	{
		mkdir(dir.file(machine).c_str(), 0755);
		WriteFile(dir.file(machine + "/StartLog.txt"), bytes);
		return machine + "/StartLog.txt";
	}
};

// Two machines' logs of two days.
const std::string PC1 = Header("Mon", "Dec 21 2026", "07:58:12 AM") + Time("01:30:47 PM") + "\r\n" +
    Header("Tue", "Dec 22 2026", "08:02:55 AM");
const std::string PC2 = Header("Mon", "Dec 21 2026", "01:30:47 PM") + "\r\n" +
    Header("Tue", "Dec 22 2026", "12:10:00 AM") + Time("06:15:30 PM");

#endif
