// What every build of tarvel must meet byte for byte: the help and its
// bad-switch form, and the start-logging cases, a log before a run at
// RUN_TIME and the log after it.
#ifndef TARVEL_TEST_RUN_CASES_H
#define TARVEL_TEST_RUN_CASES_H

#include <string>
#include <vector>

#include "helpers.h"

// The help, and what a bad switch prints.
const std::string HELP =
    "\n"
    "Tarvel logs current date and time to Startlog.txt,\n"
    "Making Startlog.txt if it does not exist\n"
    "\n"
    "TARVEL [/h | -h]\n"
    "\n"
    " /h\tApplies the Hidden attribute to the log file\n"
    "\n";
const std::string IMPROPER = "\nImproper Switch Syntax\n" + HELP;

const struct tm RUN_TIME = At(2026, 12, 22, 9, 15, 0);
const std::string MISSING = "\x01missing";

struct RunCase {
	const char *name;
	std::string before;	// MISSING: no log at all
	std::string after;
};

inline std::vector<RunCase> StartLoggingCases()
{
	const struct tm EARLIER = At(2026, 12, 22, 7, 2, 41);
	const struct tm YESTERDAY = At(2026, 12, 21, 23, 40, 3);
	const struct tm SIX_YEARS_AGO = At(2020, 12, 22, 7, 2, 41);
	const std::string today = HeaderOnDisk(RUN_TIME);
	const std::string again = TimeOnDisk(RUN_TIME);
	return {
		{"first run", MISSING, today},
		{"empty log", "", today},
		{"second run the same day", HeaderOnDisk(EARLIER), HeaderOnDisk(EARLIER) + again},
		{"third run the same day", HeaderOnDisk(EARLIER) + TimeOnDisk(EARLIER),
		    HeaderOnDisk(EARLIER) + TimeOnDisk(EARLIER) + again},
		{"next day", HeaderOnDisk(YESTERDAY) + TimeOnDisk(YESTERDAY),
		    HeaderOnDisk(YESTERDAY) + TimeOnDisk(YESTERDAY) + SEPARATOR + today},
		{"the same date six years on", HeaderOnDisk(SIX_YEARS_AGO),
		    HeaderOnDisk(SIX_YEARS_AGO) + SEPARATOR + today},
		{"a few foreign characters", "abc", "abc" + std::string(SEPARATOR) + today},
		{"a log ending in Ctrl-Z", HeaderOnDisk(EARLIER) + "\x1a",
		    HeaderOnDisk(EARLIER) + "\x1a" + SEPARATOR + today},
		{"a lone CR and LF in foreign text", "a\rb\nc\r\n", "a\rb\nc\r\n" + std::string(SEPARATOR) + today},
	};
}

// What stands in the log's place before a run, when it is no log.
enum class Place { File, Folder, Fifo, DevFull, DevNull };

// Runs that cannot log, or log nowhere: the same message and status from
// every build, and a log (when there is one) left as it was.
struct PlaceCase {
	const char *name;
	Place place;
	long long epoch;
	std::string out;
	int status;
};

inline std::vector<PlaceCase> PlaceCases()
{
	const long long now = Epoch(RUN_TIME);
	return {
		{"a folder named StartLog.txt", Place::Folder, now, "Error opening file", 1},
		{"a FIFO, that would block the start", Place::Fifo, now, "Error opening file", 1},
		{"a full disk", Place::DevFull, now, "Error Closing file", 1},
		{"/dev/null, which takes the line and keeps nothing", Place::DevNull, now, "", 0},
		{"a clock in the year 10000, a line too wide", Place::File, Epoch(At(10000, 1, 1, 8, 0, 0)),
		    "Error reading the clock", 1},
	};
}

// Puts what a case names in place of StartLog.txt in the folder dir.
void MakePlace(const std::string &dir, Place place);

#endif
