// The pictures: a first reading of every log for the frame, the fleet's
// days and the scales, then a second to draw, a machine at a time.  The
// logs of one name are one machine.
#include "pictures.h"

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "calendar.h"
#include "hours.h"

namespace {

// Logs read twice must be files, not pipes.
void RefusePipes(const std::vector<Input> &inputs)
{
	for (const Input &input : inputs) {
		struct stat status;
		if (input.path == "-" || (stat(input.path.c_str(), &status) == 0 && !S_ISREG(status.st_mode) &&
		    !S_ISBLK(status.st_mode)))
			throw Failure(input.path + ": a picture reads each log twice: give it a file, not a pipe");
	}
}

std::vector<Machine> Machines(const std::vector<Input> &inputs)
{
	std::vector<Machine> machines;
	std::map<std::string, size_t> named;
	for (size_t i = 0; i < inputs.size(); i++) {
		auto found = named.emplace(inputs[i].machine, machines.size());
		if (found.second) {
			machines.emplace_back();
			machines.back().name = inputs[i].machine;
		}
		machines[found.first->second].logs.push_back(i);
	}
	return machines;
}

void Tally(Week &week, const Start &start)
{
	week[(start.weekday + 6) % 7][start.hour]++;
}

// Reads a machine's logs, each start in the window handed on, its first
// and last start in any window kept.
void Read(Logs &logs, const Window &window, Machine &machine, const std::function<void(const Start &)> &start)
{
	for (size_t i : machine.logs) {
		std::unique_ptr<LogStream> log = logs.open(i);
		if (log == nullptr)
			continue;
		Start s;
		while (log->next(s)) {
			machine.first = std::min(machine.first, s.day);
			machine.last = std::max(machine.last, s.day);
			if (window.holds(s.day))
				start(s);
		}
		logs.done(*log);
	}
}

// What the first reading finds: the days of the starts, how many
// machines started each day while they fit a calendar, and the fleet's
// week, with the largest cells of a machine's and of the fleet's.
struct Survey {
	Day low = LONG_MAX, high = LONG_MIN;
	std::map<Day, int> fleet_days;
	Week fleet_week = {};
	long most = 0, fleet_most = 0;
};

// The days each machine started are held one machine at a time.
Survey FirstReading(Logs &logs, const Window &window, std::vector<Machine> &machines)
{
	Survey survey;
	for (Machine &machine : machines) {
		std::set<Day> days;
		Week week = {};
		Read(logs, window, machine, [&](const Start &start) {
			machine.starts++;
			survey.low = std::min(survey.low, start.day);
			survey.high = std::max(survey.high, start.day);
			if (survey.high - survey.low < CALENDAR_DAYS)
				days.insert(start.day);
			Tally(week, start);
		});
		for (Day day : days)
			survey.fleet_days[day]++;
		for (int row = 0; row < 7; row++)
			for (int hour = 0; hour < 24; hour++) {
				survey.fleet_week[row][hour] += week[row][hour];
				survey.most = std::max(survey.most, week[row][hour]);
				survey.fleet_most = std::max(survey.fleet_most, survey.fleet_week[row][hour]);
			}
	}
	return survey;
}

}  // namespace

void DrawPictures(Logs &logs, const Window &window, ReplacedFile *calendar, ReplacedFile *hours)
{
	RefusePipes(logs.inputs());
	if (calendar != nullptr && window.since && window.until && *window.until - *window.since + 1 > CALENDAR_DAYS)
		throw Failure("--since and --until are more than 10 years apart: a calendar draws 10 years at most");
	std::vector<Machine> machines = Machines(logs.inputs());
	Survey survey = FirstReading(logs, window, machines);
	if (logs.failed())
		return;
	Day low = survey.low, high = survey.high;
	Day first = window.since.value_or(low), last = window.until.value_or(high);
	if (low > high) {	// no start in the window
		first = window.since ? first : window.until ? last : 1;
		last = window.until ? last : window.since ? first : 0;
	}
	if (calendar != nullptr && last - first + 1 > CALENDAR_DAYS)
		throw Failure("the logs span " + DateText(first) + " to " + DateText(last) +
		    ", more than 10 years: a calendar draws 10 years at most; narrow it with --since and --until");
	if (calendar != nullptr)
		calendar->open();
	if (hours != nullptr)
		hours->open();

	// The second reading draws, a machine at a time.
	std::unique_ptr<Calendar> days_picture;
	std::unique_ptr<HoursPicture> hours_picture;
	std::vector<DayStarts> days;
	if (calendar != nullptr) {
		days_picture = std::make_unique<Calendar>(calendar->file(), first, last, machines);
		days_picture->Begin();
		std::vector<int> started(first <= last ? last - first + 1 : 0);
		for (const auto &[day, count] : survey.fleet_days)
			if (day >= first && day <= last)
				started[day - first] = count;
		days_picture->FleetRow(started);
		days.resize(started.size());
	}
	if (hours != nullptr) {
		hours_picture = std::make_unique<HoursPicture>(hours->file(), low, high, machines, survey.most, survey.fleet_most);
		hours_picture->Begin();
		hours_picture->FleetWeek(survey.fleet_week);
	}
	for (size_t m = 0; m < machines.size(); m++) {
		std::fill(days.begin(), days.end(), DayStarts());
		Week week = {};
		Read(logs, window, machines[m], [&](const Start &start) {
			Tally(week, start);
			if (start.day < first || start.day > last || days.empty())
				return;
			DayStarts &d = days[start.day - first];
			if (d.starts < DAY_TIMES)
				d.times[d.starts] = (short)(start.hour * 60 + start.minute);
			d.starts++;
		});
		if (days_picture)
			days_picture->MachineRow(m, days);
		if (hours_picture)
			hours_picture->MachineWeek(m, week);
	}
	if (days_picture)
		days_picture->End();
	if (hours_picture)
		hours_picture->End();
	// Replaced only by whole pictures of logs read cleanly.
	if (logs.failed())
		return;
	if (calendar != nullptr)
		calendar->commit();
	if (hours != nullptr)
		hours->commit();
}
