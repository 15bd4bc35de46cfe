// The machines' records.
#include "summary.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <tuple>

#include "number.h"
#include "workers.h"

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
	bool night = AtNight(start.hour), weekend = AtWeekend(start.weekday);
	r.night += night;
	r.weekend += weekend;
	r.off_hours += night || weekend;
	if (days_.empty() || days_.back().first != start.day) {
		// A log that flips between days costs what its days do.
		if (days_.size() >= compact_at_)
			compact();
		days_.push_back({start.day, 0});
	}
	days_.back().second++;
}

// The days in order, each once with its starts summed.
void RecordMaker::compact()
{
	std::sort(days_.begin(), days_.end());
	size_t kept = 0;
	for (size_t i = 0; i < days_.size(); i++)
		if (kept > 0 && days_[kept - 1].first == days_[i].first)
			days_[kept - 1].second += days_[i].second;
		else
			days_[kept++] = days_[i];
	days_.resize(kept);
	compact_at_ = std::max<size_t>(4096, 2 * kept);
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
	if (days_.capacity() > 4 * 4096)
		days_.shrink_to_fit();
	compact_at_ = 4096;
	return record;
}

const char *LogState::name() const
{
	static const char *const NAMES[] = {"read", "never started", "no log", "unreadable", "refused"};
	return NAMES[kind];
}

std::string LogState::text() const
{
	std::string text = name();
	if (!why.empty())
		text += (kind == Unreadable || kind == Refused ? ": " : ", ") + why;
	return text;
}

const char *LogState::word() const
{
	static const char *const WORDS[] = {"never", "never", "no log", "unreadable", "refused"};
	return WORDS[kind];
}

bool Kept(const Record &record, std::optional<long> days)
{
	return !days || !record.quiet || *record.quiet >= *days;
}

bool QuietFirst(const Record &a, const Record &b)
{
	long never = LONG_MAX;
	return std::make_tuple(-a.quiet.value_or(never), std::cref(a.machine)) <
	    std::make_tuple(-b.quiet.value_or(never), std::cref(b.machine));
}

namespace {

// The state of a machine whose logs were read as logs says.
LogState StateOf(const Logs &logs, const Machine &machine, const Record &record)
{
	const std::vector<Input> &inputs = logs.inputs();
	LogState state;
	size_t lost = 0, logged = 0;
	std::string notes, shared;
	bool counted = false;  // the note counts logs of its own
	for (size_t i : machine.logs) {
		if (inputs[i].none)
			continue;
		logged++;
		if (inputs[i].shared != nullptr && shared.empty())
			shared = *inputs[i].shared;
		Trouble trouble = logs.trouble(i);
		if (trouble == Trouble::None)
			continue;
		lost += trouble != Trouble::Cut;
		if (state.why.empty()) {
			state.kind = trouble == Trouble::Unreadable || trouble == Trouble::Cut ? LogState::Unreadable :
												 LogState::Refused;
			state.why = logs.why(i);
			counted = trouble == Trouble::Many;
		}
	}
	if (logged == 0)
		return {LogState::NoLog, ""};
	if (lost == logged)
		return state;
	// Some of it read: what was not is a note of the row.
	if (!state.why.empty())
		notes = (machine.logs.size() > 1 && lost > 0 && !counted ? "a log " : "") + state.why;
	if (!shared.empty())
		notes += (notes.empty() ? "" : ", ") +
		    (shared.rfind("a file of ", 0) == 0 ? shared : "shared with " + shared);
	return {record.last ? LogState::Read : LogState::Never, notes};
}

// Whether a should be left out before b when there are too many.
bool LessTelling(const Record &a, const Record &b)
{
	auto rank = [](const Record &r) { return r.no_log ? 0 : r.last ? 1 : 2; };
	if (rank(a) != rank(b))
		return rank(a) < rank(b);
	if (a.last && b.last && *a.last != *b.last)
		return *a.last > *b.last;
	return a.machine > b.machine;
}

// Leaves out the least telling of records beyond most, but for those the
// inventory names; counts them.
void LeaveOut(std::vector<Record> &records, size_t most, bool listed, size_t &left_out)
{
	auto named = [&](const Record &r) { return listed && !r.unlisted; };
	auto others = std::partition(records.begin(), records.end(), named);
	size_t protect = (size_t)(others - records.begin());
	size_t room = most > protect ? most - protect : 0;
	size_t droppable = records.size() - protect;
	if (droppable <= room)
		return;
	size_t drop = droppable - room;
	std::nth_element(others, others + (long)drop - 1, records.end(), LessTelling);
	if (drop < droppable)
		std::nth_element(others, others + (long)drop, records.end(), LessTelling);
	records.erase(others, others + (long)drop);
	left_out += drop;
}

}  // namespace

namespace {

// A machine as its worker leaves it for the join.
struct Reading {
	Record record;
	bool kept = false;
	Found found;
};

}  // namespace

std::vector<Record> Records(Logs &logs, const Window &window, Day reference, std::optional<long> quiet,
    const Inventory *inventory, RecordWatcher *watcher, size_t most, size_t *left_out, size_t jobs)
{
	const std::vector<Input> &inputs = logs.inputs();
	MachineIndex machines(inputs);
	std::vector<Record> records;
	size_t dropped = 0;
	auto read = [&](size_t k) {
		Machine machine = machines[k];
		Reading reading;
		RecordMaker maker(window, reference);
		std::unique_ptr<RecordWatcher::Gathered> gathered;
		if (watcher != nullptr)
			gathered = watcher->gather();
		logs.readMachine(
		    machine,
		    [&](const Start &start) {
			    maker.add(start);
			    if (gathered)
				    gathered->start(start);
		    },
		    nullptr, &reading.found);
		Record &record = reading.record = maker.make(machine.name);
		record.no_log =
		    std::all_of(machine.logs.begin(), machine.logs.end(), [&](size_t i) { return inputs[i].none; });
		record.unlisted = inventory != nullptr && !inventory->holds(record.machine);
		record.id = k;
		record.state = StateOf(logs, machine, record);
		if (record.ahead > 0 && !window.until)
			logs.note(record.machine + ": " + Plural(record.ahead, "start") +
				" after today, left out: its clock may be ahead",
			    &reading.found);
		reading.kept = Kept(record, quiet);
		if (gathered)
			gathered->made(record, reading.kept);
		return reading;
	};
	InOrder<Reading>(
	    machines.size(), jobs, read,
	    [&](size_t, Reading &reading) {
		    logs.join(reading.found);
		    if (reading.kept)
			    records.push_back(std::move(reading.record));
		    // Memory stays within twice what the output holds.
		    if (most != SIZE_MAX && records.size() >= 2 * most + 1024)
			    LeaveOut(records, most, inventory != nullptr, dropped);
	    },
	    Files::Own);
	if (most != SIZE_MAX)
		LeaveOut(records, most, inventory != nullptr, dropped);
	if (left_out != nullptr)
		*left_out = dropped;
	SortInParallel(records, jobs, QuietFirst);
	return records;
}

bool WriteRecords(FILE *out, Format format, const std::vector<Record> &records, bool inventory, size_t jobs)
{
	size_t width = std::strlen("machine");
	std::mutex widest;
	Ranges(records.size(), jobs, [&](size_t begin, size_t end) {
		size_t most = 0;
		for (size_t i = begin; i < end; i++)
			most = std::max(most, TextWidth(Escaped(records[i].machine)));
		std::lock_guard<std::mutex> lock(widest);
		width = std::max(width, most);
	});
	std::vector<Column> columns = {{"machine", width}, {"first_start", 23}, {"last_start", 23}, {"starts", 6},
	    {"days", 4}, {"busiest_day", 11}, {"busiest_starts", 14}, {"days_since_last", 15}, {"night_starts", 12},
	    {"weekend_starts", 14}};
	if (inventory)
		columns.push_back({"unlisted", 8});
	columns.push_back({"state", 13});
	columns.push_back({"reason"});
	Table table(out, format, std::move(columns));
	static const std::string YES = "yes", NO = "no";
	auto line = [&](const Record &r, std::string &lines) {
		std::string name = table.name(r.machine), busiest = r.busiest ? DateText(*r.busiest) : "";
		std::string state = r.state.name();
		auto moment = [](const std::optional<Moment> &at, int weekday, const char *none) {
			return at ? Cell::At(*at, weekday) : Cell::None(none);
		};
		std::vector<Cell> cells = {Cell::Named(name), moment(r.first, r.first_weekday, ""),
		    moment(r.last, r.last_weekday, r.state.word()), Cell::Count(r.starts), Cell::Count(r.days),
		    r.busiest ? Cell::Plain(busiest) : Cell::None(""),
		    r.busiest ? Cell::Count(r.busiest_starts) : Cell::None(""),
		    r.quiet ? Cell::Count(*r.quiet) : Cell::None(""), Cell::Count(r.night), Cell::Count(r.weekend)};
		if (inventory)
			cells.push_back(Cell::Plain(r.unlisted ? YES : NO));
		cells.push_back(Cell::Plain(state));
		cells.push_back(r.state.why.empty() ? Cell::None("") : Cell::Plain(r.state.why));
		table.format(cells.data(), cells.size(), lines);
	};
	return WriteInOrder(out, records.size(), jobs, [&](size_t k, std::string &lines) { line(records[k], lines); });
}
