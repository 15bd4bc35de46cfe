// The start-logging cases every build of tarvel must meet byte for byte:
// a log before a run at RUN_TIME, and the log after it.
#ifndef TARVEL_TEST_RUN_CASES_H
#define TARVEL_TEST_RUN_CASES_H

#include <string>
#include <vector>

#include "helpers.h"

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

#endif
