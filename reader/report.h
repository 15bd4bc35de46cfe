// The tables of starts: every start in time order, and how many starts
// each machine had a period.
#ifndef STARTLOG_REPORT_H
#define STARTLOG_REPORT_H

#include "date.h"
#include "fleet.h"
#include "table.h"

enum class Period { None, Day, Month, Year, Weekday, Hour };

// The starts of all logs in the window, in time order, written to out: each log keeps its
// own order, ties go by the order of the logs.  False when a write failed;
// throws a Failure when the merge cannot go on.
bool List(Logs &logs, FILE *out, Format format, const Window &window, size_t jobs = 1);

// How many starts each machine had in each period of the window: a
// machine at a time, the logs of one name summed, machines in the order
// of their names; with quiet, only those quiet that many days on the
// reference day, or never started.  False when a write failed.  A log
// of least_range bytes or more for each of two jobs or more (the most
// ranges) is counted in ranges in parallel, but with quiet.
const unsigned long long LEAST_RANGE = 4ULL << 20;
bool Count(Logs &logs, FILE *out, Format format, const Window &window, Period period, Day reference,
    std::optional<long> quiet, size_t jobs = 1, unsigned long long least_range = LEAST_RANGE);

#endif
