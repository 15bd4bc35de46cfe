// The machines' records.
#include "summary.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <tuple>

#include "number.h"

void RecordMaker::add(const Start &start)
{
	Record &r = record_;
	Moment moment = start.moment();
	if (start.day > reference_) {
		r.ahead++;
		return;
	}
	if (!r.last || moment > *r.last) {
		r.last = moment;
		r.last_weekday = start.weekday;
	}
	if (!window_.holds(start.day))
		return;
	if (!r.first || moment < *r.first) {
		r.first = moment;
		r.first_weekday = start.weekday;
	}
	r.starts++;
	bool night = AtNight(start.hour), weekend = start.weekday == 0 || start.weekday == 6;
	r.night += night;
	r.weekend += weekend;
	r.off_hours += night || weekend;
	if (days_.empty() || days_.back().first != start.day)
		days_.push_back({start.day, 0});
	days_.back().second++;
}

Record RecordMaker::make(std::string machine)
{
	// A log whose clock went back has a day twice.
	if (!std::is_sorted(days_.begin(), days_.end()))
		std::sort(days_.begin(), days_.end());
	for (size_t i = 0; i < days_.size();) {
		Day day = days_[i].first;
		long starts = 0;
		for (; i < days_.size() && days_[i].first == day; i++)
			starts += days_[i].second;
		record_.days++;
		if (starts > record_.busiest_starts) {
			record_.busiest = day;
			record_.busiest_starts = starts;
		}
	}
	if (record_.last)
		record_.quiet = reference_ - DayOfMoment(*record_.last);
	Record record = std::move(record_);
	record.machine = std::move(machine);
	record_ = Record();
	days_.clear();
	return record;
}

bool Kept(const Record &record, std::optional<long> days)
{
	return !days || record.never() || *record.quiet >= *days;
}

bool QuietFirst(const Record &a, const Record &b)
{
	long never = LONG_MAX;
	return std::make_tuple(-a.quiet.value_or(never), std::cref(a.machine)) <
	    std::make_tuple(-b.quiet.value_or(never), std::cref(b.machine));
}

std::vector<Record> Records(Logs &logs, const Window &window, Day reference, std::optional<long> quiet,
    const Inventory *inventory, RecordWatcher *watcher)
{
	const std::vector<Input> &inputs = logs.inputs();
	std::vector<Record> records;
	RecordMaker maker(window, reference);
	size_t id = 0;
	for (const Machine &machine : Machines(inputs, MachineOrder::ByName)) {
		size_t read = 0;
		for (size_t i : machine.logs)
			read += logs.read(i, [&](const Start &start) {
				maker.add(start);
				if (watcher != nullptr)
					watcher->start(start);
			}) != Logs::Unread;
		// A machine none of whose logs could be read is not one never
		// started: it was said, and it is left out.
		Record record = maker.make(machine.name);
		record.no_log =
		    std::all_of(machine.logs.begin(), machine.logs.end(), [&](size_t i) { return inputs[i].none; });
		record.unlisted = inventory != nullptr && !inventory->holds(record.machine);
		record.id = id++;
		if (record.ahead > 0 && !window.until)
			logs.note(TextName(record.machine) + ": " + Plural(record.ahead, "start") +
			    " after today, left out: its clock may be ahead");
		bool kept = read > 0 && Kept(record, quiet);
		if (watcher != nullptr)
			watcher->made(record, kept);
		if (kept)
			records.push_back(std::move(record));
	}
	std::sort(records.begin(), records.end(), QuietFirst);
	return records;
}

bool WriteRecords(FILE *out, Format format, const std::vector<Record> &records, bool inventory)
{
	size_t width = std::strlen("machine");
	for (const Record &record : records)
		width = std::max(width, TextWidth(TextName(record.machine)));
	std::vector<Column> columns = {{"machine", width}, {"first_start", 23}, {"last_start", 23}, {"starts", 6},
	    {"days", 4}, {"busiest_day", 11}, {"busiest_starts", 14}, {"days_since_last", 15}};
	if (inventory)
		columns.push_back({"unlisted"});
	Table table(out, format, std::move(columns));
	for (const Record &r : records) {
		std::string name = table.name(r.machine), busiest = r.busiest ? DateText(*r.busiest) : "";
		auto moment = [](const std::optional<Moment> &at, int weekday, const char *none) {
			return at ? Cell::At(*at, weekday) : Cell::None(none);
		};
		Cell cells[] = {Cell::Named(name), moment(r.first, r.first_weekday, ""),
		    moment(r.last, r.last_weekday, r.no_log ? "no log" : "never"), Cell::Count(r.starts),
		    Cell::Count(r.days), r.busiest ? Cell::Plain(busiest) : Cell::None(""),
		    r.busiest ? Cell::Count(r.busiest_starts) : Cell::None(""),
		    r.quiet ? Cell::Count(*r.quiet) : Cell::None(""), Cell::Yes(r.unlisted)};
		if (!table.row(cells, inventory ? 9 : 8))
			return false;
	}
	return true;
}
