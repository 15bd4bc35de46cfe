// The starts of many logs in one time order, with a bounded number of
// files open at a time.
#ifndef STARTLOG_MERGE_H
#define STARTLOG_MERGE_H

#include <cstdint>
#include <functional>
#include <vector>

#include "log.h"

// A start as the merge carries it: its moment, the log it came from (an
// index), and what the listing prints of it.
struct Row {
	long long key;		// Start::key()
	uint32_t log;
	uint8_t weekday;	// as the header says
	uint8_t first_of_day;
};

// Gives the starts of log number i, opened, in its own order; false at
// its end.
using NextStart = std::function<bool(LogStream &log, Row &row)>;

// Opens log number i for the merge (false when it cannot be read), and
// lets it go when the merge is done with it.
struct LogSet {
	size_t count;
	std::function<LogStream *(size_t i)> open;
	std::function<void(size_t i, LogStream *log)> done;
};

// Merges the logs' starts in time order: each log keeps its own order,
// and ties go to the earlier log.  Logs are merged a batch at a time into
// temporary files, and those in turn, so that at most about 4 × batch
// files are open at once.  Emit returns false to stop (a failed write).
// False when a temporary file fails, with a message.
bool MergeLogs(const LogSet &logs, size_t batch, const NextStart &next, const std::function<bool(const Row &)> &emit);

// How many logs a batch holds under the open-file limit.
size_t BatchSize();

#endif
