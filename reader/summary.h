// Each machine's record in one line: when it started first and last, how
// often, its busiest day, and how long it has been quiet.
#ifndef STARTLOG_SUMMARY_H
#define STARTLOG_SUMMARY_H

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "date.h"
#include "fleet.h"
#include "log.h"
#include "table.h"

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

	bool never() const { return !last; }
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
};

// The machines quiet for at least days, and those never started; all
// when days is not given.
bool Kept(const Record &record, std::optional<long> days);
// Never started first, then the longest quiet, then by name.
bool QuietFirst(const Record &a, const Record &b);

// What else a reading of the records looks at: each start of a machine,
// then the machine's record.
class RecordWatcher {
public:
	virtual ~RecordWatcher() = default;
	virtual void start(const Start &start) = 0;
	virtual void made(const Record &record, bool kept) = 0;
};

// The machines' records in that order, kept by quiet; those the
// inventory does not name marked, when one is given.  Each log is read
// once, its starts shown to the watcher too when there is one.
std::vector<Record> Records(Logs &logs, const Window &window, Day reference, std::optional<long> quiet,
    const Inventory *inventory, RecordWatcher *watcher = nullptr);
// The records as a table: false when a write failed.  The inventory's
// column only when one was given.
bool WriteRecords(FILE *out, Format format, const std::vector<Record> &records, bool inventory);

#endif
