// Each machine's record in one line: when it started first and last, how
// often, its busiest day, and how long it has been quiet.
#ifndef STARTLOG_SUMMARY_H
#define STARTLOG_SUMMARY_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "date.h"
#include "fleet.h"
#include "inventory.h"
#include "log.h"
#include "table.h"

// What became of a machine's logs, the one value every output writes of
// it: read, never started, no log (a folder without one, or a name the
// inventory alone gives), or unreadable or refused, with the reason.  A
// machine read may carry a note: its file shared with other machines, a
// log of its read in part or not at all.
struct LogState {
	enum Kind { Read, Never, NoLog, Unreadable, Refused } kind = Read;
	std::string why;  // unreadable or refused: the reason; else a note, or ""

	// The state alone: "read", "never started", "no log", "unreadable",
	// "refused".
	const char *name() const;
	// "never started", "refused: a link, not followed", "read, shared
	// with web-02".
	std::string text() const;
	// The word the last start's cell holds when there is no start.
	const char *word() const;
	bool marked() const { return kind == Unreadable || kind == Refused || !why.empty(); }
};

// A machine's record, from its starts on or before the reference day:
// the window narrows first, starts, days and busiest; last is the last
// start, whenever it was.  Starts after the reference day are only
// counted: a clock ahead.
struct Record {
	std::string machine;
	std::optional<Moment> first, last;
	int first_weekday = 0, last_weekday = 0;
	long starts = 0, days = 0;   // in the window; days with a start
	std::optional<Day> busiest;  // the earliest of the days with the most
	long busiest_starts = 0;
	std::optional<long> quiet;    // days from last's to the reference day
	long ahead = 0;               // starts after the reference day
	long night = 0, weekend = 0;  // in the window: hours 22 to 05; Saturday, Sunday
	long off_hours = 0;           // in the window, at night or at a weekend
	bool no_log = false;          // a machine's folder with no log in it
	bool unlisted = false;        // not named by the inventory given
	size_t id = 0;                // its place among the machines as read
	LogState state;

	// Never started: its logs read and no start in them, or no log.
	bool never() const { return !last && !unread(); }
	// None of its logs could be read: when it last started is not known.
	bool unread() const { return state.kind == LogState::Unreadable || state.kind == LogState::Refused; }
};

// A machine's record made from every start of its logs, in any order.
class RecordMaker {
public:
	RecordMaker(const Window &window, Day reference) : window_(window), reference_(reference) {}
	void add(const Start &start);
	Record make(std::string machine);

private:
	const Window &window_;
	Day reference_;
	Record record_;
	std::vector<std::pair<Day, long>> days_;  // starts a day, as they come
	size_t compact_at_ = 4096;                // days_ sorted and summed when this long

	void compact();
};

// The machines quiet for at least days, and those never started; all
// when days is not given.
bool Kept(const Record &record, std::optional<long> days);
// Never started first, then the longest quiet, then by name.
bool QuietFirst(const Record &a, const Record &b);

// What else a reading of the records looks at: each machine's starts,
// gathered by the worker that reads the machine, and what it gives, which
// is the same whatever the order the machines are read in.
class RecordWatcher {
public:
	// What is gathered of one machine, on the worker reading it.
	class Gathered {
	public:
		virtual ~Gathered() = default;
		virtual void start(const Start &start) = 0;
		// Its record made, still on the worker: the last call.
		virtual void made(const Record &record, bool kept) = 0;
	};
	virtual ~RecordWatcher() = default;
	// Made new for each machine: called on every worker at once.
	virtual std::unique_ptr<Gathered> gather() const = 0;
};

// The machines' records in that order, kept by quiet; those the
// inventory does not name marked, when one is given.  Each log is read
// once, its starts shown to the watcher too when there is one.  Beyond
// most machines, the least telling are left out and counted in left_out:
// folders without a log first, then those that started last, never one
// the inventory names.  The machines are read by jobs workers, each
// whole by one; what is said of them comes in their order all the same.
std::vector<Record> Records(Logs &logs, const Window &window, Day reference, std::optional<long> quiet,
    const Inventory *inventory, RecordWatcher *watcher = nullptr, size_t most = SIZE_MAX, size_t *left_out = nullptr,
    size_t jobs = 1);
// The machines a page or the metrics hold at most, by default: node
// exporter serves the metrics of 60,000 (180,000 series) in 1.5 s, of
// 100,000 in 2.5 s, past a scrape's bound.
const size_t MOST_MACHINES = 60000;
// The records as a table: false when a write failed.  The inventory's
// column ("yes" or "no" in every format) only when one was given; the
// state and its reason last, in every format.  The rows are made by jobs
// workers.
bool WriteRecords(FILE *out, Format format, const std::vector<Record> &records, bool inventory, size_t jobs = 1);

#endif
