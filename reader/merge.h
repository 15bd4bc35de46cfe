// The starts of many logs in one time order, with a bounded number of
// files open at a time.
#ifndef STARTLOG_MERGE_H
#define STARTLOG_MERGE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>

#include "date.h"

// A start as the merge carries it: its moment, the log it came from (an
// index), and what the listing prints of it.
struct Row {
	Moment moment;
	uint32_t log;
	uint8_t weekday;  // as the header says
	uint8_t first_of_day;
};

// What a merge reads: logs numbered from 0, each opened once when its turn
// comes, read to its end in its own order, and closed.
class Sources {
public:
	virtual ~Sources() = default;
	virtual size_t count() const = 0;
	virtual void open(size_t log) = 0;
	// The next row of an open log, its log left to the merge; false at
	// its end, or when it could not be opened.
	virtual bool next(size_t log, Row &row) = 0;
	virtual void close(size_t log) = 0;
	// For MergeLines: logs from to to are read by one worker, the part in
	// slot; joined(slot) is called on the calling thread once it is read,
	// in the order of the parts.
	virtual void batch(size_t /*from*/, size_t /*to*/, size_t /*slot*/) {}
	virtual void joined(size_t /*slot*/) {}
};

// Hands the merged rows on; false to stop (a failed write).
using Emit = std::function<bool(const Row &row)>;

// Merges the sources' rows in time order: each log keeps its own order,
// and ties go to the earlier log.  Logs are merged a batch at a time into
// temporary files, and those in turn, so that at most about 4 × batch
// files are open at once.  Throws a Failure when a temporary file fails.
void Merge(Sources &sources, size_t batch, const Emit &emit);

// How many logs a batch holds under the open-file limit.
size_t BatchSize();

// What writes rows as lines to a file: one for each run of lines, used on
// one worker's thread.  Each row's line ends with its LF and holds no
// other; what the writer writes before its first row is no row's.
class Lines {
public:
	virtual ~Lines() = default;
	virtual bool row(const Row &row) = 0;  // false when the write failed
};
using LinesTo = std::function<std::unique_ptr<Lines>(FILE *file)>;

// As Merge, the rows written as lines to out, with jobs workers: each
// merges a part of the logs, in their order, as Merge does, and writes
// its rows as lines into a run in temporary files, the rows' keys and
// their lines; the runs are merged on the calling thread into out, line
// by line.  Each part's logs are opened, read and closed by its worker,
// and joined (Sources::joined) in the parts' order.  False when a write
// to out failed; throws a Failure when a temporary file fails.
bool MergeLines(Sources &sources, size_t jobs, const LinesTo &lines_to, FILE *out);
// The workers of MergeLines for count logs and jobs, each a part's merge
// and run within four fifths of the open-file limit, as Merge keeps to;
// 0 when fewer than two can be.
size_t LinesWorkers(size_t count, size_t jobs);

#endif
