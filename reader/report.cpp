// The listing and the counts.
#include "report.h"

#include <algorithm>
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

namespace {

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
// share may have a million folders.
class WindowedMachines : public Sources {
public:
	WindowedMachines(Logs &logs, const Window &window) : logs_(logs), window_(window)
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
	}
	size_t count() const override { return begins_.size() - 1; }
	void open(size_t m) override
	{
		Open &open = open_[m];
		if (begins_[m + 1] - begins_[m] == 1) {
			open.log = logs_.open(logs_of_[begins_[m]]);
			return;
		}
		FILE *file = host::Temporary();  // gone once closed
		if (file == nullptr) {
			error_ = errno;
			return;
		}
		open.file = file;
		Machine machine{name(m), {logs_of_.begin() + begins_[m], logs_of_.begin() + begins_[m + 1]}};
		bool written = true;
		logs_.readMachine(machine, [&](const Start &start) {
			Row row = RowOf(start);
			if (written && window_.holds(start.day))
				written = std::fwrite(&row, sizeof row, 1, file) == 1;
		});
		if (!written || std::fflush(file) != 0 || std::ferror(file))
			error_ = errno != 0 ? errno : EIO;
		std::rewind(file);
	}
	bool next(size_t m, Row &row) override
	{
		auto at = open_.find(m);
		if (at == open_.end())
			return false;
		Open &open = at->second;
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
		auto at = open_.find(m);
		if (at == open_.end())
			return;
		Open &open = at->second;
		if (open.log != nullptr)
			logs_.done(logs_of_[begins_[m]], *open.log);
		if (open.file != nullptr)
			std::fclose(open.file);
		open_.erase(at);
	}
	const std::string &name(size_t m) const { return logs_.inputs()[logs_of_[begins_[m]]].machine; }
	// The system's error when a temporary file failed, else 0.
	int error() const { return error_; }

private:
	struct Open {
		std::unique_ptr<LogStream> log;
		FILE *file = nullptr;
	};
	Logs &logs_;
	const Window &window_;
	std::vector<uint32_t> logs_of_, begins_;  // machine m's logs: logs_of_[begins_[m]] up to begins_[m + 1]
	std::map<size_t, Open> open_;             // those the merge has open, a batch at most
	int error_ = 0;

	static Row RowOf(const Start &start)
	{
		Row row{};
		row.moment = start.moment();
		row.weekday = (uint8_t)start.weekday;
		row.first_of_day = start.first_of_day;
		return row;
	}
};

}  // namespace

bool List(Logs &logs, FILE *out, Format format, const Window &window)
{
	Table table(out, format, {{"machine", NameWidth(logs.inputs())}, {"start", 23}, {"first_of_day"}});
	// A machine's logs are one: a start two of them hold is listed once.
	WindowedMachines sources(logs, window);
	std::vector<std::string> names;
	for (size_t m = 0; m < sources.count(); m++)
		names.push_back(table.name(sources.name(m)));
	bool written = true;
	// Stop at the first write that fails, SIGPIPE ignored or not.
	Merge(sources, BatchSize(), [&](const Row &row) {
		return written = table.row({Cell::Named(names[row.log]), Cell::At(row.moment, row.weekday),
			   Cell::Yes(row.first_of_day)});
	});
	if (sources.error() != 0)
		throw Failure(SystemError("a temporary file", sources.error()));
	return written;
}

bool Count(
    Logs &logs, FILE *out, Format format, const Window &window, Period period, Day reference, std::optional<long> quiet)
{
	const std::vector<Input> &inputs = logs.inputs();
	// A month's or a year's days run on: its number is taken again only
	// for a day outside the one before (this was a tenth of a count).
	Day from = 1, to = 0;
	long known = 0;
	auto key_of = [&](const Start &start) -> long {
		switch (period) {
		case Period::Day: return start.day;
		case Period::Hour: return start.hour;
		case Period::Weekday: return start.weekday;
		default:
			if (start.day < from || start.day > to) {
				Civil date = CivilOf(start.day);
				bool month = period == Period::Month;
				known = month ? MonthOf(start.day) : date.year;
				from = *DayOf(date.year, month ? date.month : 1, 1);
				to = month ? NextMonth(start.day) - 1 : *DayOf(date.year, 12, 31);
			}
			return known;
		}
	};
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
		Day day = 0;
		long key = -1, starts = 0;  // the period at hand, counted apart
		logs.readMachine(machine, [&](const Start &start) {
			if (quiet)
				maker.add(start);
			if (!window.holds(start.day))
				return;
			// A period is a day or more but for an hour.
			if (starts == 0 || start.day != day || period == Period::Hour) {
				long now = key_of(start);
				day = start.day;
				if (now != key) {
					if (starts > 0)
						periods[key] += starts;
					key = now;
					starts = 0;
				}
			}
			starts++;
		});
		if (starts > 0)
			periods[key] += starts;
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
