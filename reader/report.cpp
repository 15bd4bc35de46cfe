// The listing and the counts.
#include "report.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <numeric>

#include "escape.h"
#include "host.h"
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

// The machines as a merge reads them: the starts in the window of each,
// the machines in the order of their first log.  A machine of one log is
// its log, read as the merge goes; one of several is read as one log of
// them all when its turn comes, into a temporary file that the merge then
// reads.  Four bytes an input and a machine say which logs are whose: a
// share may have a million folders.  What a machine's reading finds is
// said whole when it is closed, so standard error follows the machines'
// order, not the merge's, and is the same however they are shared out;
// read in batches by workers, each batch's machines say it into its
// slot's Found, joined in the batches' order.
class WindowedMachines : public Sources {
public:
	WindowedMachines(Logs &logs, const Window &window, size_t slots = 0)
	    : logs_(logs), window_(window), found_(slots)
	{
		const std::vector<Input> &inputs = logs.inputs();
		std::vector<uint32_t> sorted(inputs.size());
		std::iota(sorted.begin(), sorted.end(), 0);
		std::stable_sort(sorted.begin(), sorted.end(),
		    [&](uint32_t a, uint32_t b) { return inputs[a].machine < inputs[b].machine; });
		struct Group {
			uint32_t first, from, to;  // its first input, and its run in sorted
		};
		std::vector<Group> groups;
		for (uint32_t k = 0; k < sorted.size(); k++)
			if (k == 0 || inputs[sorted[k]].machine != inputs[sorted[k - 1]].machine)
				groups.push_back({sorted[k], k, k});
		for (size_t g = 0; g < groups.size(); g++)
			groups[g].to = g + 1 < groups.size() ? groups[g + 1].from : (uint32_t)sorted.size();
		std::sort(
		    groups.begin(), groups.end(), [](const Group &a, const Group &b) { return a.first < b.first; });
		logs_of_.reserve(sorted.size());
		begins_.reserve(groups.size() + 1);
		for (const Group &group : groups) {
			begins_.push_back((uint32_t)logs_of_.size());
			logs_of_.insert(logs_of_.end(), sorted.begin() + group.from, sorted.begin() + group.to);
		}
		begins_.push_back((uint32_t)logs_of_.size());
		open_.resize(count());
		if (slots > 0)
			found_of_.assign(count(), nullptr);
	}
	size_t count() const override { return begins_.size() - 1; }
	void open(size_t m) override
	{
		Open &open = open_[m];
		// A lone machine's messages have nothing to keep order with: said
		// as they come, as an endless standard input needs.
		if (!found_of_.empty() || begins_.size() > 2)
			open.found = std::make_unique<Found>();
		if (begins_[m + 1] - begins_[m] == 1) {
			open.log = logs_.open(logs_of_[begins_[m]], open.found.get());
			return;
		}
		FILE *file = host::Temporary();  // gone once closed
		if (file == nullptr) {
			Failed(errno);
			return;
		}
		open.file = file;
		Machine machine{name(m), {logs_of_.begin() + begins_[m], logs_of_.begin() + begins_[m + 1]}};
		bool written = true;
		logs_.readMachine(
		    machine,
		    [&](const Start &start) {
			    Row row = RowOf(start);
			    if (written && window_.holds(start.day))
				    written = std::fwrite(&row, sizeof row, 1, file) == 1;
		    },
		    nullptr, open.found.get());
		if (!written || std::fflush(file) != 0 || std::ferror(file))
			Failed(errno != 0 ? errno : EIO);
		std::rewind(file);
	}
	bool next(size_t m, Row &row) override
	{
		Open &open = open_[m];
		Start start;
		Row read;
		if (open.file != nullptr) {
			if (error_ != 0 || std::fread(&read, sizeof read, 1, open.file) != 1)
				return false;
		} else {
			bool got = false;
			while (!got && open.log != nullptr && open.log->next(start))
				got = window_.holds(start.day);
			if (!got)
				return false;
			read = RowOf(start);
		}
		read.log = row.log;  // the merge's
		row = read;
		return true;
	}
	void close(size_t m) override
	{
		Open &open = open_[m];
		if (open.log != nullptr)
			logs_.done(logs_of_[begins_[m]], *open.log, open.found.get());
		if (open.file != nullptr)
			std::fclose(open.file);
		if (open.found != nullptr) {
			if (found_of_.empty())
				logs_.join(*open.found);
			else
				Append(*found_of_[m], *open.found);
		}
		open = Open();
	}
	void batch(size_t from, size_t to, size_t slot) override
	{
		for (size_t m = from; m < to; m++)
			found_of_[m] = &found_[slot];
	}
	void joined(size_t slot) override { logs_.join(found_[slot]); }
	const std::string &name(size_t m) const { return logs_.inputs()[logs_of_[begins_[m]]].machine; }
	// The system's error when a temporary file failed, else 0.
	int error() const { return error_; }

private:
	struct Open {
		std::unique_ptr<LogStream> log;
		FILE *file = nullptr;
		std::unique_ptr<Found> found;  // while it is open
	};
	Logs &logs_;
	const Window &window_;
	std::vector<uint32_t> logs_of_, begins_;  // machine m's logs: logs_of_[begins_[m]] up to begins_[m + 1]
	std::vector<Open> open_;                  // by machine: those the merge has open
	std::vector<Found> found_;
	std::vector<Found *> found_of_;
	std::atomic<int> error_{0};

	static void Append(Found &into, Found &from)
	{
		for (auto &said : from.said)
			into.said.push_back(std::move(said));
		into.unread += from.unread;
		into.read += from.read;
		into.failed = into.failed || from.failed;
		into.alien = into.alien || from.alien;
	}
	void Failed(int error)
	{
		int none = 0;
		error_.compare_exchange_strong(none, error);
	}
	static Row RowOf(const Start &start)
	{
		Row row{};
		row.moment = start.moment();
		row.weekday = (uint8_t)start.weekday;
		row.first_of_day = start.first_of_day;
		return row;
	}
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
	// Many machines are merged and written by the workers, a part each.
	// A machine's logs are one: a start two of them hold is listed once.
	size_t workers = jobs > 1 && logs.inputs().size() > BatchSize() ? LinesWorkers(logs.inputs().size(), jobs) : 0;
	WindowedMachines sources(logs, window, workers);
	std::vector<std::string> names;
	for (size_t m = 0; m < sources.count(); m++)
		names.push_back(table.name(sources.name(m)));
	bool written = true;
	if (workers > 0)
		written = MergeLines(
		    sources, workers,
		    [&](FILE *file) { return std::make_unique<TableLines>(file, format, names, width); }, out);
	else
		// Stop at the first write that fails, SIGPIPE ignored or not.
		Merge(sources, BatchSize(), [&](const Row &row) {
			return written = table.row({Cell::Named(names[row.log]), Cell::At(row.moment, row.weekday),
				   Cell::Yes(row.first_of_day)});
		});
	if (sources.error() != 0)
		throw Failure(SystemError("a temporary file", sources.error()));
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
	// Small, to be made part of the reading's loop: most starts are of the
	// day at hand.
	void add(const Start &start, long count = 1)
	{
		if (!window_.holds(start.day))
			return;
		// A period is a day or more but for an hour.
		if (starts_ == 0 || start.day != day_ || period_ == Period::Hour)
			turn(start);
		starts_ += count;
	}
	void flush()
	{
		if (starts_ > 0)
			periods_[key_] += starts_;
		starts_ = 0;
	}
	void into(long key, long starts) { periods_[key] += starts; }
	[[gnu::noinline]] void turn(const Start &start)
	{
		long now = key_of_(start);
		day_ = start.day;
		if (now != key_) {
			flush();
			key_ = now;
		}
	}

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
		// A machine of one log may be counted in ranges; of several, its
		// logs are read as one, a start they share counted once.  The
		// record of a quiet machine takes every start in turn.
		if (quiet || machine.logs.size() != 1 ||
		    !CountInRanges(logs, machine.logs[0], tally, window, period, jobs, least_range))
			logs.readMachine(machine, [&](const Start &start) {
				if (quiet)
					maker.add(start);
				tally.add(start);
			});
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
