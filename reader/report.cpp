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

namespace {

// The widest of "machine" and the machines' names in text.
size_t NameWidth(const std::vector<Input> &inputs)
{
	size_t width = std::strlen("machine");
	for (const Input &input : inputs)
		width = std::max(width, TextWidth(Escaped(input.machine)));
	return width;
}

// The logs as a merge reads them: the starts in the window of each.
class WindowedLogs : public Sources {
public:
	WindowedLogs(Logs &logs, const Window &window) : logs_(logs), window_(window), open_(logs.inputs().size()) {}
	size_t count() const override { return open_.size(); }
	void open(size_t log) override { open_[log] = logs_.open(log); }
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
			logs_.done(log, *open_[log]);
		open_[log].reset();
	}

private:
	Logs &logs_;
	const Window &window_;
	std::vector<std::unique_ptr<LogStream>> open_;
};

}  // namespace

bool List(Logs &logs, FILE *out, Format format, const Window &window)
{
	Table table(out, format, {{"machine", NameWidth(logs.inputs())}, {"start", 23}, {"first_of_day"}});
	std::vector<std::string> names;
	for (const Input &input : logs.inputs())
		names.push_back(table.name(input.machine));
	WindowedLogs sources(logs, window);
	bool written = true;
	// Stop at the first write that fails, SIGPIPE ignored or not.
	Merge(sources, BatchSize(), [&](const Row &row) {
		return written = table.row({Cell::Named(names[row.log]), Cell::At(row.moment, row.weekday),
			   Cell::Yes(row.first_of_day)});
	});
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
		for (size_t i : machine.logs) {
			Day day = 0;
			long key = -1, starts = 0;  // the period at hand, counted apart
			logs.read(i, [&](const Start &start) {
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
		}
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
