// The pictures: a first reading of every log for the frame, the fleet's
// days, the scales and each machine's quiet, then a second of the
// machines drawn, a machine at a time.  The logs of one name are one
// machine.
#include "pictures.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <numeric>
#include <set>

#include "calendar.h"
#include "host.h"
#include "hours.h"
#include "summary.h"
#include "table.h"
#include "workers.h"

namespace {

// Logs the admin named are read twice and must be files, not pipes; what
// stands in a log's place in a share is refused on its own when it is
// read, and the rest drawn.
void RefusePipes(const std::vector<Input> &inputs)
{
	for (const Input &input : inputs) {
		host::Status status;
		if (input.found() || input.none)
			continue;
		bool known = input.path != "-" && (input.looked || host::Look(input.path, status));
		if (input.looked)
			status.kind = input.kind;
		if (input.path == "-" ||
		    (known && status.kind != host::Kind::Regular && status.kind != host::Kind::Block))
			throw Failure(input.path + ": a picture reads each log twice: give it a file, not a pipe");
	}
}

void Tally(Week &week, const Start &start)
{
	week[(start.weekday + 6) % 7][start.hour]++;
}

// Reads a machine's logs as one, each start handed on, its first and last
// start in any window kept.  The logs that could not be read are left
// out of the machine, and counted.
size_t Read(Logs &logs, Machine &machine, Found &found, const std::function<void(const Start &)> &start)
{
	std::vector<Logs::Reading> readings;
	logs.readMachine(
	    machine,
	    [&](const Start &s) {
		    machine.first = std::min(machine.first, s.day);
		    machine.last = std::max(machine.last, s.day);
		    start(s);
	    },
	    &readings, &found);
	size_t unread = 0;
	for (size_t k = 0; k < machine.logs.size(); k++)
		if (readings[k] != Logs::Whole) {
			unread++;
			machine.logs[k] = SIZE_MAX;
		}
	machine.logs.erase(std::remove(machine.logs.begin(), machine.logs.end(), SIZE_MAX), machine.logs.end());
	return unread;
}

// What the first reading finds: the machines kept, the days of their
// starts, how many started each day while they fit a calendar, and the
// fleet's week, with the largest cell of a machine's.
struct Survey {
	std::vector<Machine> kept;
	std::vector<Record> records;  // of each machine kept
	size_t unread = 0;            // logs
	Day low = LONG_MAX, high = LONG_MIN;
	std::string earliest, latest;  // the machines of the first and the last start
	// How many started each day, from anchor - CALENDAR_DAYS on, while the
	// fleet's days fit a calendar; none once they do not.
	Day anchor = 0;
	std::vector<int> fleet_days;
	bool days_fit = true;
	Week fleet_week = {};
	long most = 0;
	// Of each machine kept: its starts a year on or before the reference
	// day (the kept machine i's from years_end[i - 1] to years_end[i]), and
	// after it.
	std::vector<std::pair<int, long>> years;
	std::vector<size_t> years_end;
	std::vector<long> ahead;
	std::set<int> fleet_years;
};

// A machine as the first reading finds it, on the worker reading it.
struct Surveyed {
	Machine machine;
	Record record;
	std::vector<Day> days;  // while its starts span less than a calendar; in order once read
	Week week = {};
	Day low = LONG_MAX, high = LONG_MIN;
	std::vector<std::pair<int, long>> years;  // in order once read
	long ahead = 0;
	size_t unread = 0;
	Found found;
};

// Days in order, each once.
void Settle(std::vector<Day> &days)
{
	std::sort(days.begin(), days.end());
	days.erase(std::unique(days.begin(), days.end()), days.end());
}

// The days each machine started are held a few machines at a time.
Survey FirstReading(Logs &logs, const Window &window, Day reference, std::optional<long> quiet,
    std::vector<Machine> machines, size_t jobs)
{
	Survey survey;
	auto read = [&](size_t k) {
		Surveyed m;
		size_t distinct = 0;  // days sorted and merged
		m.machine = std::move(machines[k]);
		RecordMaker maker(window, reference);
		m.unread = Read(logs, m.machine, m.found, [&](const Start &start) {
			maker.add(start);
			if (!window.holds(start.day))
				return;
			if (start.day > reference)
				m.ahead++;
			else {
				int year = YearOf(start.day);
				auto in = std::find_if(m.years.rbegin(), m.years.rend(), [&](const auto &y) { return y.first == year; });
				if (in != m.years.rend())
					in->second++;
				else
					m.years.emplace_back(year, 1);
			}
			m.machine.starts++;
			m.low = std::min(m.low, start.day);
			m.high = std::max(m.high, start.day);
			if (m.high - m.low < CALENDAR_DAYS && (m.days.empty() || m.days.back() != start.day)) {
				m.days.push_back(start.day);
				// Days out of order are sorted and merged when they
				// double: a log may flip between two days.
				if (m.days.size() >= 2 * distinct + 64) {
					Settle(m.days);
					distinct = m.days.size();
				}
			}
			Tally(m.week, start);
		});
		Settle(m.days);
		std::sort(m.years.begin(), m.years.end());
		m.record = maker.make(m.machine.name);
		return m;
	};
	InOrder<Surveyed>(
	    machines.size(), jobs, read,
	    [&](size_t, Surveyed &m) {
		    logs.join(m.found);
		    survey.unread += m.unread;
		    if (m.machine.logs.empty() || !Kept(m.record, quiet))
			    return;
		    // The fleet's days only while they fit a calendar: past that
		    // none is drawn.  A machine with no start in a window has no day.
		    if (m.low <= m.high && survey.days_fit) {
			    survey.days_fit =
				std::max(m.high, survey.high) - std::min(m.low, survey.low) < CALENDAR_DAYS;
			    if (!survey.days_fit)
				    survey.fleet_days = {};
			    else if (survey.fleet_days.empty()) {
				    survey.anchor = m.low;
				    survey.fleet_days.assign(2 * CALENDAR_DAYS + 1, 0);
			    }
			    // Within CALENDAR_DAYS of the first machine's first day.
			    if (survey.days_fit)
				    for (Day day : m.days)
					    survey.fleet_days[day - survey.anchor + CALENDAR_DAYS]++;
		    }
		    if (m.low < survey.low)
			    survey.earliest = m.machine.name;
		    if (m.high > survey.high)
			    survey.latest = m.machine.name;
		    survey.low = std::min(survey.low, m.low);
		    survey.high = std::max(survey.high, m.high);
		    for (const auto &[year, starts] : m.years)
			    survey.fleet_years.insert(year);
		    survey.years.insert(survey.years.end(), m.years.begin(), m.years.end());
		    survey.years_end.push_back(survey.years.size());
		    survey.ahead.push_back(m.ahead);
		    for (int row = 0; row < 7; row++)
			    for (int hour = 0; hour < 24; hour++) {
				    survey.fleet_week[row][hour] += m.week[row][hour];
				    survey.most = std::max(survey.most, m.week[row][hour]);
			    }
		    survey.kept.push_back(std::move(m.machine));
		    survey.records.push_back(std::move(m.record));
	    },
	    Files::Own);
	return survey;
}

// The machines a picture draws: all, in the order given, when they fit
// its bytes and its height; otherwise as many of those that started as
// fit, first those that come first.
std::vector<size_t> Drawn(const Survey &survey, long bytes, int height,
    const std::function<long(const Machine &)> &row_bytes, int row_height,
    const std::function<bool(const Record &, const Record &)> &first)
{
	std::vector<size_t> all(survey.kept.size()), drawn;
	std::iota(all.begin(), all.end(), 0);
	auto fits = [&](size_t i) {
		bytes += row_bytes(survey.kept[i]);
		height += row_height;
		return bytes <= MOST_BYTES && height <= MOST_PIXELS;
	};
	long head_bytes = bytes;
	int head_height = height;
	if (std::all_of(all.begin(), all.end(), fits))
		return all;
	bytes = head_bytes;
	height = head_height;
	all.erase(
	    std::remove_if(all.begin(), all.end(), [&](size_t i) { return survey.records[i].never(); }), all.end());
	// No more rows than the height holds need their order.
	size_t most = row_height <= 0 ? all.size() :
					std::min(all.size(), (size_t)std::max(0, (MOST_PIXELS - height) / row_height) + 1);
	std::partial_sort(all.begin(), all.begin() + (long)most, all.end(),
	    [&](size_t a, size_t b) { return first(survey.records[a], survey.records[b]); });
	all.resize(most);
	for (size_t i : all) {
		if (!fits(i))
			break;
		drawn.push_back(i);
	}
	return drawn;
}

// The never started, in the order of --machines.
std::vector<std::string> Never(const Survey &survey)
{
	std::vector<const Record *> never;
	for (const Record &record : survey.records)
		if (record.never())
			never.push_back(&record);
	std::sort(never.begin(), never.end(), [](const Record *a, const Record *b) { return QuietFirst(*a, *b); });
	std::vector<std::string> names;
	for (const Record *record : never)
		names.push_back(record->machine);
	return names;
}

// Most starts at night or at a weekend first, then in the order of
// --machines.
bool OffHoursFirst(const Record &a, const Record &b)
{
	return a.off_hours != b.off_hours ? a.off_hours > b.off_hours : QuietFirst(a, b);
}

std::vector<Machine> Pick(const std::vector<Machine> &machines, const std::vector<size_t> &drawn)
{
	std::vector<Machine> picked;
	for (size_t i : drawn)
		picked.push_back(machines[i]);
	return picked;
}

}  // namespace

Drawings DrawPictures(Logs &logs, const Window &window, Day reference, std::optional<long> quiet,
    ReplacedFile *calendar, ReplacedFile *hours, size_t jobs)
{
	RefusePipes(logs.inputs());
	if (calendar != nullptr && window.since && window.until && *window.until - *window.since + 1 > CALENDAR_DAYS)
		throw Failure("--since and --until are more than 10 years apart: a calendar draws 10 years at most");
	Survey survey =
	    FirstReading(logs, window, reference, quiet, Machines(logs.inputs(), MachineOrder::AsGiven, jobs), jobs);
	if (logs.read() == 0)
		return {};  // nothing read: the old pictures stay
	// A clock far off is left out of both pictures, and named: the starts
	// after the reference day, and before the years drawn unless --since
	// asks for them.  The machines are then read again for the frame.
	Window frame = window;
	frame.until = reference;
	std::optional<Years> years = YearsDrawn(survey.fleet_years);
	if (years && !window.since)
		frame.since = DayOf(years->first, 1, 1);
	long behind = 0, ahead = 0;
	std::vector<std::string> behind_machines, ahead_machines;
	for (size_t i = 0; i < survey.kept.size(); i++) {
		long before = 0;
		for (size_t y = i > 0 ? survey.years_end[i - 1] : 0; y < survey.years_end[i]; y++)
			before += frame.since && survey.years[y].first < YearOf(*frame.since) ? survey.years[y].second : 0;
		behind += before;
		ahead += survey.ahead[i];
		if (before > 0)
			behind_machines.push_back(survey.kept[i].name);
		if (survey.ahead[i] > 0)
			ahead_machines.push_back(survey.kept[i].name);
	}
	auto names = [](const std::vector<std::string> &machines) {
		const size_t NAMED = 10;
		std::string text;
		for (size_t i = 0; i < machines.size() && i < NAMED; i++)
			text += (i > 0 ? ", " : "") + machines[i];
		if (machines.size() > NAMED)
			text += " and " + Thousands((long long)(machines.size() - NAMED)) + " more";
		return text;
	};
	if (behind > 0)
		logs.note(Plural(behind, "start") + " before " + std::to_string(years->first) +
		    " not drawn, past a year without a start or " + std::to_string(MOST_YEARS) +
		    " years back: a clock far behind? " + names(behind_machines));
	if (ahead > 0)
		logs.note(Plural(ahead, "start") + " after " + DateText(reference) + " not drawn: a clock ahead? " +
		    names(ahead_machines));
	if (behind > 0 || ahead > 0) {
		logs.fail();
		size_t unread = survey.unread;
		survey = FirstReading(logs, frame, reference, quiet, std::move(survey.kept), jobs);
		survey.unread = unread;
	}
	Day low = survey.low, high = survey.high;
	Day first = window.since.value_or(low), last = window.until.value_or(high);
	if (low > high) {  // no start in the window
		first = window.since ? first : window.until ? last : 1;
		last = window.until ? last : window.since ? first : 0;
	}
	// A clock far behind or ahead stops the calendar, not the hours,
	// which have no span to keep.
	if (calendar != nullptr && last - first + 1 > CALENDAR_DAYS) {
		auto end = [](Day day, bool logged, const std::string &machine) {
			return DateText(day) + (logged ? " (" + machine + ")" : "");
		};
		logs.note(calendar->path() + ": the logs span " + end(first, !window.since, survey.earliest) + " to " +
		    end(last, !window.until, survey.latest) +
		    ", more than 10 years: a calendar draws 10 years at most; narrow it with --since and --until");
		logs.fail();
		calendar = nullptr;
		if (hours == nullptr)
			return {};
	}

	size_t fleet = survey.kept.size();
	std::vector<size_t> on_calendar, on_hours;
	if (calendar != nullptr)
		on_calendar = Drawn(
		    survey, Calendar::HeadBytes(first, last), Calendar::HeadHeight(first, last),
		    [&](const Machine &m) { return Calendar::RowBytes(first, last, m.name); },
		    Calendar::RowHeight(first, last), QuietFirst);
	if (hours != nullptr)
		on_hours = Drawn(
		    survey, HoursPicture::HeadBytes(), HoursPicture::HeadHeight(),
		    [&](const Machine &m) { return HoursPicture::RowBytes(m.name); }, HoursPicture::RowHeight(),
		    OffHoursFirst);
	Choice by_quiet{fleet, "quiet longest of those that started", {}};
	if (on_calendar.size() < fleet || on_hours.size() < fleet)
		by_quiet.never = Never(survey);
	Choice by_hours = by_quiet;
	static const std::string off_hours =
	    std::string("with the most starts at night (") + NIGHT_TEXT + ") or at weekends";
	by_hours.how = off_hours.c_str();
	std::vector<Machine> calendar_machines = Pick(survey.kept, on_calendar),
			     hours_machines = Pick(survey.kept, on_hours);

	std::unique_ptr<Calendar> days_picture;
	std::unique_ptr<HoursPicture> hours_picture;
	size_t calendar_days = 0;  // a row's, when a calendar is drawn
	if (calendar != nullptr) {
		days_picture = std::make_unique<Calendar>(calendar->file(), first, last, calendar_machines, by_quiet);
		days_picture->Begin();
		std::vector<int> started(first <= last ? last - first + 1 : 0);
		for (size_t at = 0; at < survey.fleet_days.size(); at++) {
			Day day = survey.anchor - CALENDAR_DAYS + (Day)at;
			if (day >= first && day <= last)
				started[day - first] = survey.fleet_days[at];
		}
		days_picture->FleetRow(started);
		calendar_days = started.size();
	}
	if (hours != nullptr) {
		// One frame for both pictures: the calendar's days.
		hours_picture = std::make_unique<HoursPicture>(
		    hours->file(), first, last, hours_machines, by_hours, survey.most, survey.fleet_week);
		hours_picture->Begin();
		hours_picture->FleetWeek(survey.fleet_week);
	}

	// The second reading draws, a machine at a time in the rows' order:
	// once for both pictures when they draw the same machines, else once
	// for each.
	struct Row {
		std::vector<DayStarts> days;
		Week week = {};
		std::string hours;  // its week as drawn
		Found found;
	};
	auto second = [&](const std::vector<size_t> &drawn, bool on_days, bool on_hours) {
		auto read = [&](size_t row) {
			Machine machine = survey.kept[drawn[row]];
			Row r;
			r.days.resize(calendar_days);
			Read(logs, machine, r.found, [&](const Start &start) {
				if (!frame.holds(start.day))
					return;
				Tally(r.week, start);
				if (start.day < first || start.day > last || r.days.empty())
					return;
				DayStarts &d = r.days[start.day - first];
				if (d.starts < DAY_TIMES)
					d.times[d.starts] = (short)(start.hour * 60 + start.minute);
				d.starts++;
			});
			if (on_hours)
				r.hours = hours_picture->MachineText(row, r.week);
			return r;
		};
		InOrder<Row>(
		    drawn.size(), jobs, read,
		    [&](size_t row, Row &r) {
			    logs.join(r.found);
			    if (on_days)
				    days_picture->MachineRow(row, r.days);
			    if (on_hours)
				    hours_picture->MachineWritten(r.hours);
		    },
		    Files::Own);
	};
	if (days_picture && hours_picture && on_calendar == on_hours) {
		second(on_calendar, true, true);
	} else {
		if (days_picture)
			second(on_calendar, true, false);
		if (hours_picture)
			second(on_hours, false, true);
	}
	if (days_picture)
		days_picture->End();
	if (hours_picture)
		hours_picture->End();
	return {calendar != nullptr, hours != nullptr};
}
