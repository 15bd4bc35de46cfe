// The listing and the counts.
#include "report.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "escape.h"
#include "merge.h"
#include "summary.h"
#include "workers.h"

namespace {

// f(0) .. f(n - 1), each on a worker of its own.
void InParallel(size_t n, const std::function<void(size_t)> &f)
{
	Ordered(
	    n, n, std::max<size_t>(n, 1), [&](size_t k, size_t) { f(k); }, [](size_t, size_t) {});
}

// The widest of "machine" and the machines' names in text.
size_t NameWidth(const std::vector<Input> &inputs)
{
	size_t width = std::strlen("machine");
	for (const Input &input : inputs)
		width = std::max(width, TextWidth(Escaped(input.machine)));
	return width;
}

// The logs as a merge reads them: the starts in the window of each.
// Read in batches by workers, each batch's logs say what they find into
// its slot's Found, joined in the batches' order.
class WindowedLogs : public Sources {
public:
	WindowedLogs(Logs &logs, const Window &window, size_t slots = 0)
	    : logs_(logs), window_(window), open_(logs.inputs().size()), found_(slots),
	      found_of_(slots > 0 ? logs.inputs().size() : 0, nullptr)
	{}
	size_t count() const override { return open_.size(); }
	void open(size_t log) override { open_[log] = logs_.open(log, FoundOf(log)); }
	bool next(size_t log, Row &row) override
	{
		Start start;
		while (open_[log] != nullptr && open_[log]->next(start))
			if (window_.holds(start.day)) {
				row.moment = start.moment();
				row.weekday = (uint8_t)start.weekday;
				row.first_of_day = start.first_of_day;
				return true;
			}
		return false;
	}
	void close(size_t log) override
	{
		if (open_[log] != nullptr)
			logs_.done(log, *open_[log], FoundOf(log));
		open_[log].reset();
	}
	void batch(size_t from, size_t to, size_t slot) override
	{
		for (size_t i = from; i < to; i++)
			found_of_[i] = &found_[slot];
	}
	void joined(size_t slot) override { logs_.join(found_[slot]); }

private:
	Logs &logs_;
	const Window &window_;
	std::vector<std::unique_ptr<LogStream>> open_;
	std::vector<Found> found_;
	std::vector<Found *> found_of_;
	Found *FoundOf(size_t log) const { return found_of_.empty() ? nullptr : found_of_[log]; }
};

// The listing's columns, the machine's as wide as its widest name.
std::vector<Column> Listing(size_t width)
{
	return {{"machine", width}, {"start", 23}, {"first_of_day"}};
}

// A listing's rows as lines, for a run of them.
class TableLines : public Lines {
public:
	TableLines(FILE *file, Format format, const std::vector<std::string> &names, size_t width)
	    : table_(file, format, Listing(width)), names_(names)
	{}
	bool row(const Row &row) override
	{
		return table_.row(
		    {Cell::Named(names_[row.log]), Cell::At(row.moment, row.weekday), Cell::Yes(row.first_of_day)});
	}

private:
	Table table_;
	const std::vector<std::string> &names_;
};

}  // namespace

bool List(Logs &logs, FILE *out, Format format, const Window &window, size_t jobs)
{
	size_t width = NameWidth(logs.inputs());
	Table table(out, format, Listing(width));
	std::vector<std::string> names;
	for (const Input &input : logs.inputs())
		names.push_back(table.name(input.machine));
	// Many logs are merged and written by the workers, a part each.
	size_t workers = jobs > 1 && logs.inputs().size() > BatchSize() ? LinesWorkers(logs.inputs().size(), jobs) : 0;
	if (workers > 0) {
		WindowedLogs sources(logs, window, workers);
		return MergeLines(
		    sources, workers,
		    [&](FILE *file) { return std::make_unique<TableLines>(file, format, names, width); }, out);
	}
	WindowedLogs sources(logs, window);
	bool written = true;
	// Stop at the first write that fails, SIGPIPE ignored or not.
	Merge(sources, BatchSize(), [&](const Row &row) {
		return written = table.row({Cell::Named(names[row.log]), Cell::At(row.moment, row.weekday),
			   Cell::Yes(row.first_of_day)});
	});
	return written;
}

namespace {

// The key of a start's period.  A month's or a year's days run on: its
// number is taken again only for a day outside the one before (this was
// a tenth of a count).
class PeriodOf {
public:
	explicit PeriodOf(Period period) : period_(period) {}
	long operator()(const Start &start)
	{
		switch (period_) {
		case Period::Day: return start.day;
		case Period::Hour: return start.hour;
		case Period::Weekday: return start.weekday;
		default:
			if (start.day < from_ || start.day > to_) {
				Civil date = CivilOf(start.day);
				bool month = period_ == Period::Month;
				known_ = month ? MonthOf(start.day) : date.year;
				from_ = *DayOf(date.year, month ? date.month : 1, 1);
				to_ = month ? NextMonth(start.day) - 1 : *DayOf(date.year, 12, 31);
			}
			return known_;
		}
	}

private:
	Period period_;
	Day from_ = 1, to_ = 0;
	long known_ = 0;
};

// Starts in the window summed into periods, as they come: the period at
// hand counted apart.
class Tally {
public:
	Tally(const Window &window, Period period, std::map<long, long> &periods)
	    : window_(window), period_(period), key_of_(period), periods_(periods)
	{}
	void add(const Start &start, long count = 1)
	{
		if (!window_.holds(start.day))
			return;
		// A period is a day or more but for an hour.
		if (starts_ == 0 || start.day != day_ || period_ == Period::Hour) {
			long now = key_of_(start);
			day_ = start.day;
			if (now != key_) {
				flush();
				key_ = now;
			}
		}
		starts_ += count;
	}
	void flush()
	{
		if (starts_ > 0)
			periods_[key_] += starts_;
		starts_ = 0;
	}
	void into(long key, long starts) { periods_[key] += starts; }

private:
	const Window &window_;
	Period period_;
	PeriodOf key_of_;
	std::map<long, long> &periods_;
	Day day_ = 0;
	long key_ = -1, starts_ = 0;
};

// Log number i counted in ranges, one a worker, when it is large enough
// to share out: each range counts its own starts, and is joined to the
// ranges before it in their order, which date its leading time lines and
// tell its lines skipped as one reading tells them.  False when the log
// is read whole instead, not yet opened.
bool CountInRanges(Logs &logs, size_t i, Tally &tally, const Window &window, Period period, size_t jobs,
    unsigned long long least_range)
{
	const Input &input = logs.inputs()[i];
	if (jobs < 2 || input.none || input.refused != Trouble::None)
		return false;
	std::unique_ptr<LogStream> whole = logs.open(i);
	if (whole == nullptr)
		return true;
	unsigned long long size = whole->size();
	size_t ranges = (size_t)std::min<unsigned long long>(jobs, size / std::max(least_range, 1ULL));
	std::vector<std::unique_ptr<LogStream>> parts(ranges);
	std::vector<std::map<long, long>> counts(ranges);
	std::vector<char> opened(ranges, 0);
	if (ranges >= 2)
		InParallel(ranges, [&](size_t k) {
			auto quiet = [](const std::string &) {};
			parts[k] = std::make_unique<LogStream>(input.path, input.machine, quiet, quiet);
			if (!parts[k]->open_range(*whole, input.theirs, size / ranges * k,
				k + 1 == ranges ? size : size / ranges * (k + 1)))
				return;
			opened[k] = 1;
			Tally part(window, period, counts[k]);
			Start start;
			while (parts[k]->next(start))
				part.add(start);
			part.flush();
			parts[k]->close();
		});
	// Too small to share, or changed under the reader: read as it was
	// opened.
	if (ranges < 2 || std::find(opened.begin(), opened.end(), 0) != opened.end()) {
		Start start;
		while (whole->next(start))
			tally.add(start);
	} else
		for (size_t k = 0; k < ranges && !whole->failed(); k++) {
			whole->join(
			    *parts[k], [&](const Start &start, long long count) { tally.add(start, (long)count); });
			tally.flush();
			for (const auto &[key, starts] : counts[k])
				tally.into(key, starts);
		}
	whole->joined();
	logs.done(i, *whole);
	return true;
}

}  // namespace

bool Count(Logs &logs, FILE *out, Format format, const Window &window, Period period, Day reference,
    std::optional<long> quiet, size_t jobs, unsigned long long least_range)
{
	const std::vector<Input> &inputs = logs.inputs();
	auto period_name = [&](long key) {
		char number[16];
		switch (period) {
		case Period::Day: return DateText(key);
		case Period::Month: return MonthText((int)key);
		case Period::Year: std::snprintf(number, sizeof number, "%04ld", key); return std::string(number);
		case Period::Hour: std::snprintf(number, sizeof number, "%02ld", key); return std::string(number);
		default: return DayName((int)key);
		}
	};
	Table table(out, format, {{"machine", NameWidth(inputs)}, {"period", 10}, {"starts"}});
	RecordMaker maker(window, reference);
	for (const Machine &machine : Machines(inputs, MachineOrder::ByName)) {
		std::map<long, long> periods;
		Tally tally(window, period, periods);
		for (size_t i : machine.logs) {
			// The record of a quiet machine takes every start in turn.
			if (!quiet && CountInRanges(logs, i, tally, window, period, jobs, least_range))
				continue;
			logs.read(i, [&](const Start &start) {
				if (quiet)
					maker.add(start);
				tally.add(start);
			});
		}
		tally.flush();
		if (quiet && !Kept(maker.make(machine.name), quiet))
			continue;
		std::string name = table.name(machine.name);
		for (const auto &[key, starts] : periods) {
			std::string text = period_name(key);
			if (!table.row({Cell::Named(name), Cell::Plain(text), Cell::Count(starts)}))
				return false;
		}
	}
	return true;
}
