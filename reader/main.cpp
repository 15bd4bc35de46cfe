// startlog: lists, counts and draws the starts that tarvel's logs record.
//
//	startlog [--format=text|csv|json] [--since=YYYY-MM-DD] [--until=YYYY-MM-DD]
//	         [--count=day|month|year|weekday |
//	          [--calendar=FILE.svg] [--calendar-hours=FILE.svg]]
//	         [--files0-from=FILE] [[NAME=]FILE ...]
//
// It only reads the logs.  Exit status: 0 when all was read cleanly, 2 when
// some line was no log's (reported and skipped), 1 when a file could not
// be read, an option was wrong or the output could not be written.
//
// Memory and open files stay flat however many logs there are: a log is
// open only while it is read, listings merge a batch of logs at a time,
// counts hold one machine's periods at a time, and the pictures are drawn
// as they are written.
#include <getopt.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <numeric>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "calendar.h"
#include "log.h"
#include "merge.h"
#include "output.h"

namespace {

const char VERSION[] = "startlog 1.0.0";

enum class Format { Text, Csv, Json };
enum class Period { None, Day, Month, Year, Weekday };

struct Options {
	Format format = Format::Text;
	long since = 0, until = 99999999;	// as Date::key()
	Period count = Period::None;
	std::string calendar, hours;		// the pictures asked for
};

// A log to read: its path and its machine.
struct Input {
	std::string path, machine;
};

const char USAGE[] =
    "usage: startlog [--format=text|csv|json] [--since=YYYY-MM-DD] [--until=YYYY-MM-DD]\n"
    "                [--count=day|month|year|weekday |\n"
    "                 [--calendar=FILE.svg] [--calendar-hours=FILE.svg]]\n"
    "                [--files0-from=FILE] [[NAME=]FILE ...]\n";

[[noreturn]] void Usage(int status)
{
	std::fputs(USAGE, stderr);
	std::exit(status);
}

// Whether everything written to standard output got there; says so when
// not.
bool OutputWritten()
{
	if (std::fflush(stdout) == 0 && !std::ferror(stdout))
		return true;
	std::fprintf(stderr, "startlog: cannot write the output: %s\n", std::strerror(errno));
	return false;
}

// The usage and a line for each option, on standard output.
[[noreturn]] void Help()
{
	std::fputs(USAGE, stdout);
	std::fputs("\nLists the starts that tarvel logged in each FILE, ./StartLog.txt without one.\n\n"
		   "  --format=text|csv|json          a table (the default), CSV, or JSON Lines\n"
		   "  --since=YYYY-MM-DD              only the starts on this day and later\n"
		   "  --until=YYYY-MM-DD              only the starts on this day and earlier\n"
		   "  --count=day|month|year|weekday  how many starts each machine had a period\n"
		   "  --calendar=FILE.svg             draw the starts of each day into FILE.svg\n"
		   "  --calendar-hours=FILE.svg       draw the starts by weekday and hour into FILE.svg\n"
		   "  --files0-from=FILE              read more FILEs from FILE, each ended by a NUL\n"
		   "  --help                          show this help and exit\n"
		   "  --version                       show the version and exit\n",
	    stdout);
	std::exit(OutputWritten() ? 0 : 1);
}

[[noreturn]] void Bad(const char *what, const char *value)
{
	std::fprintf(stderr, "startlog: %s: %s\n", what, value);
	Usage(1);
}

// The value an option's word names.
template <typename T>
T Choose(const std::string &word, std::initializer_list<std::pair<const char *, T>> names, const char *what)
{
	for (const auto &name : names)
		if (word == name.first)
			return name.second;
	Bad(what, word.c_str());
}

// A day given as YYYY-MM-DD, one that exists, as Date::key().
long DateKey(const char *text)
{
	bool digits = std::strlen(text) == 10 && text[4] == '-' && text[7] == '-';
	for (int i = 0; digits && i < 10; i++)
		digits = i == 4 || i == 7 || (text[i] >= '0' && text[i] <= '9');
	int year = digits ? std::atoi(text) : 0, month = digits ? std::atoi(text + 5) : 0;
	int day = digits ? std::atoi(text + 8) : 0;
	if (!digits || year < 1 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
		Bad("not a date (YYYY-MM-DD)", text);
	return (long)year * 10000 + month * 100 + day;
}

long DayNumber(long key)
{
	return DaysFromCivil(key / 10000, (int)(key / 100 % 100), (int)(key % 100));
}

// The machine of a log: the last folder of its path as written, or when
// the path has none, or it is "." or "..", that folder's real name.
std::string FolderName(const std::string &path)
{
	size_t slash = path.rfind('/');
	std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
	while (folder.size() > 1 && folder.back() == '/')
		folder.pop_back();
	std::string last = folder.substr(folder.rfind('/') + 1);
	if (!last.empty() && last != "." && last != "..")
		return last;
	char real[PATH_MAX];
	if (realpath(folder.empty() ? "/" : folder.c_str(), real) == nullptr)
		return folder.empty() ? "/" : folder;
	std::string name = real;
	return name == "/" ? name : name.substr(name.rfind('/') + 1);
}

// A command-line log: NAME=FILE names its machine, unless the whole
// argument is itself a file that can be read.
Input Operand(const std::string &operand)
{
	size_t equals = operand.find('=');
	if (equals != std::string::npos && equals > 0 && operand.find('/') > equals &&
	    access(operand.c_str(), R_OK) != 0)
		return {operand.substr(equals + 1), operand.substr(0, equals)};
	return {operand, operand == "-" ? "-" : FolderName(operand)};
}

// The NUL-ended entries of FILE ("-": standard input), each an operand.
void ReadFiles0(const std::string &path, std::vector<Input> &inputs)
{
	FILE *file = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
	if (file == nullptr) {
		std::fprintf(stderr, "startlog: %s: %s\n", path.c_str(), std::strerror(errno));
		std::exit(1);
	}
	std::string entry;
	int c;
	while ((c = std::getc(file)) != EOF) {
		if (c != '\0') {
			entry += (char)c;
			continue;
		}
		if (entry.empty()) {
			std::fprintf(stderr, "startlog: %s: an empty file name\n", path.c_str());
			std::exit(1);
		}
		inputs.push_back(Operand(entry));
		entry.clear();
	}
	if (!entry.empty())
		inputs.push_back(Operand(entry));
	if (std::ferror(file)) {
		std::fprintf(stderr, "startlog: %s: %s\n", path.c_str(), std::strerror(errno));
		std::exit(1);
	}
	if (file != stdin)
		std::fclose(file);
}

std::string StartText(long long key, char separator)
{
	char text[32];
	long long day = key / 1000000, time = key % 1000000;
	std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld%c%02lld:%02lld:%02lld", day / 10000, day / 100 % 100,
	    day % 100, separator, time / 10000, time / 100 % 100, time % 100);
	return text;
}

// RFC 4180: a field with a comma, a quote or a line end goes in quotes.
std::string CsvField(const std::string &text)
{
	if (text.find_first_of(",\"\r\n") == std::string::npos)
		return text;
	std::string quoted = "\"";
	for (char c : text) {
		if (c == '"')
			quoted += '"';
		quoted += c;
	}
	return quoted + "\"";
}

std::string JsonString(const std::string &text)
{
	return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A machine name as the format writes it.
std::string Rendered(const Options &options, const std::string &machine)
{
	return options.format == Format::Json ? JsonString(machine) :
	    options.format == Format::Csv ? CsvField(machine) : TextName(machine);
}

bool InWindow(const Options &options, const Start &start)
{
	long day = start.date.key();
	return day >= options.since && day <= options.until;
}

// The logs as read: each opened when its turn comes and let go after, its
// failures and skipped lines kept.
struct Logs {
	const std::vector<Input> &inputs;
	std::vector<const ReplacedFile *> outputs;	// refused as inputs
	bool failed = false, alien = false;

	std::unique_ptr<LogStream> open(size_t i)
	{
		auto log = std::make_unique<LogStream>(inputs[i].path, inputs[i].machine);
		if (!log->open()) {
			failed = true;
			return nullptr;
		}
		for (const ReplacedFile *output : outputs)
			if (output->is(log->device(), log->inode())) {
				std::fprintf(stderr, "startlog: %s: the output is one of the logs read\n", output->path().c_str());
				failed = true;
				return nullptr;
			}
		return log;
	}
	void done(LogStream &log)
	{
		failed = failed || log.failed();
		alien = alien || log.alien();
	}
};

// The starts of all logs in time order, as a merge of the streams: each
// log keeps its own order, ties go by the order of the arguments.
bool List(const Options &options, Logs &logs)
{
	const std::vector<Input> &inputs = logs.inputs;
	std::vector<std::string> names;
	size_t width = std::strlen("machine");
	for (const Input &input : inputs) {
		names.push_back(Rendered(options, input.machine));
		width = std::max(width, names.back().size());
	}
	if (options.format == Format::Csv)
		std::printf("machine,start,first_of_day\n");
	else if (options.format == Format::Text)
		std::printf("%-*s  %-23s  %s\n", (int)width, "machine", "start", "first of day");

	std::vector<std::unique_ptr<LogStream>> open(inputs.size());
	LogSet set{inputs.size(),
	    [&](size_t i) { return (open[i] = logs.open(i)).get(); },
	    [&](size_t i, LogStream *log) {
		    if (log != nullptr)
			    logs.done(*log);
		    open[i].reset();
	    }};
	NextStart next = [&](LogStream &log, Row &row) {
		Start start;
		while (log.next(start))
			if (InWindow(options, start)) {
				row.key = start.key();
				row.weekday = (uint8_t)start.date.weekday;
				row.first_of_day = start.first_of_day;
				return true;
			}
		return false;
	};
	bool written = true;
	auto emit = [&](const Row &row) {
		const char *name = names[row.log].c_str();
		switch (options.format) {
		case Format::Csv:
			std::printf("%s,%s,%s\n", name, StartText(row.key, 'T').c_str(), row.first_of_day ? "true" : "false");
			break;
		case Format::Json:
			std::printf("{\"machine\":%s,\"start\":\"%s\",\"first_of_day\":%s}\n", name,
			    StartText(row.key, 'T').c_str(), row.first_of_day ? "true" : "false");
			break;
		case Format::Text:
			std::printf("%-*s  %s %s  %s\n", (int)width, name, DayName(row.weekday).c_str(),
			    StartText(row.key, ' ').c_str(), row.first_of_day ? "yes" : "");
			break;
		}
		// Stop at the first write that fails, SIGPIPE ignored or not.
		return written = !std::ferror(stdout);
	};
	if (!MergeLogs(set, BatchSize(), next, emit))
		logs.failed = true;
	return written;
}

// How many starts each machine had in each period: a machine at a time,
// the logs of one name summed, machines in the order of their names.
bool Count(const Options &options, Logs &logs)
{
	const std::vector<Input> &inputs = logs.inputs;
	std::vector<size_t> order(inputs.size());
	std::iota(order.begin(), order.end(), 0);
	std::stable_sort(order.begin(), order.end(),
	    [&](size_t a, size_t b) { return inputs[a].machine < inputs[b].machine; });
	size_t width = std::strlen("machine");
	for (const Input &input : inputs)
		width = std::max(width, TextName(input.machine).size());
	auto period_name = [&](long key) {
		switch (options.count) {
		case Period::Day: return DateText((int)(key / 10000), (int)(key / 100 % 100), (int)(key % 100));
		case Period::Month: return DateText((int)(key / 100), (int)(key % 100), 0).substr(0, 7);
		case Period::Year: return DateText((int)key, 0, 0).substr(0, 4);
		default: return DayName((int)key);
		}
	};
	if (options.format == Format::Csv)
		std::printf("machine,period,starts\n");
	else if (options.format == Format::Text)
		std::printf("%-*s  %-10s  %s\n", (int)width, "machine", "period", "starts");
	for (size_t from = 0; from < order.size();) {
		const std::string &machine = inputs[order[from]].machine;
		size_t to = from;
		std::map<long, long> periods;
		for (; to < order.size() && inputs[order[to]].machine == machine; to++) {
			std::unique_ptr<LogStream> log = logs.open(order[to]);
			Start start;
			long period = -1, starts = 0;	// the period at hand, counted apart
			while (log != nullptr && log->next(start)) {
				if (!InWindow(options, start))
					continue;
				const Date &d = start.date;
				long key = options.count == Period::Day ? d.key() :
				    options.count == Period::Month ? (long)d.year * 100 + d.month :
				    options.count == Period::Year ? d.year : d.weekday;
				if (key != period) {
					if (starts > 0)
						periods[period] += starts;
					period = key;
					starts = 0;
				}
				starts++;
			}
			if (starts > 0)
				periods[period] += starts;
			if (log != nullptr)
				logs.done(*log);
		}
		std::string name = Rendered(options, machine);
		for (const auto &[key, starts] : periods) {
			std::string period = period_name(key);
			if (options.format == Format::Csv)
				std::printf("%s,%s,%ld\n", name.c_str(), period.c_str(), starts);
			else if (options.format == Format::Json)
				std::printf("{\"machine\":%s,\"period\":\"%s\",\"starts\":%ld}\n", name.c_str(), period.c_str(), starts);
			else
				std::printf("%-*s  %-10s  %ld\n", (int)width, name.c_str(), period.c_str(), starts);
			if (std::ferror(stdout))
				return false;
		}
		from = to;
	}
	return true;
}

// Whether two outputs are one file: the same path, or the same file
// under two names.
bool SameFile(const std::string &a, const std::string &b)
{
	struct stat one, two;
	if (stat(a.c_str(), &one) == 0 && stat(b.c_str(), &two) == 0)
		return one.st_dev == two.st_dev && one.st_ino == two.st_ino;
	auto where = [](const std::string &path) {
		size_t slash = path.rfind('/');
		std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
		char real[PATH_MAX];
		if (realpath(folder.c_str(), real) == nullptr)
			return path;
		return std::string(real) + "/" + path.substr(slash + 1);
	};
	return where(a) == where(b);
}

// The pictures: a first reading of every log for the frame, the fleet's
// days and the scales, then a second to draw, a machine at a time.  The
// logs of one name are one machine.
void Draw(const Options &options, Logs &logs, ReplacedFile *calendar, ReplacedFile *hours)
{
	const std::vector<Input> &inputs = logs.inputs;
	for (const Input &input : inputs) {
		struct stat status;
		if (input.path == "-" || (stat(input.path.c_str(), &status) == 0 && !S_ISREG(status.st_mode) &&
		    !S_ISBLK(status.st_mode))) {
			std::fprintf(stderr, "startlog: %s: a picture reads each log twice: give it a file, not a pipe\n",
			    input.path.c_str());
			logs.failed = true;
			return;
		}
	}
	bool since = options.since != Options().since, until = options.until != Options().until;
	if (calendar != nullptr && since && until && DayNumber(options.until) - DayNumber(options.since) + 1 > CALENDAR_DAYS) {
		std::fprintf(stderr, "startlog: --since and --until are more than 10 years apart: a calendar draws 10 years at most\n");
		logs.failed = true;
		return;
	}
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
	// Reads a machine's logs, each start in the window given with its day.
	auto read = [&](Machine &machine, const std::function<void(const Start &, long)> &start) {
		for (size_t i : machine.logs) {
			std::unique_ptr<LogStream> log = logs.open(i);
			if (log == nullptr)
				continue;
			Start s;
			long key = -1, day = 0;	// the day of the starts before, its number
			while (log->next(s)) {
				if (s.date.key() != key)
					day = DayNumber(key = s.date.key());
				machine.first = std::min(machine.first, day);
				machine.last = std::max(machine.last, day);
				if (InWindow(options, s))
					start(s, day);
			}
			logs.done(*log);
		}
	};

	auto tally = [](Week &week, const Start &start) { week[(start.date.weekday + 6) % 7][start.hour]++; };

	// The first reading: the days each machine started, held one machine
	// at a time and only while they fit a calendar, and the fleet's sums.
	long low = LONG_MAX, high = LONG_MIN, most = 0, fleet_most = 0;
	std::map<long, int> fleet_days;
	Week fleet_week = {};
	for (Machine &machine : machines) {
		std::set<long> days;
		Week week = {};
		read(machine, [&](const Start &start, long day) {
			machine.starts++;
			low = std::min(low, day);
			high = std::max(high, day);
			if (high - low < CALENDAR_DAYS)
				days.insert(day);
			tally(week, start);
		});
		for (long day : days)
			fleet_days[day]++;
		for (int row = 0; row < 7; row++)
			for (int hour = 0; hour < 24; hour++) {
				fleet_week[row][hour] += week[row][hour];
				most = std::max(most, week[row][hour]);
				fleet_most = std::max(fleet_most, fleet_week[row][hour]);
			}
	}
	if (logs.failed)
		return;
	long first = since ? DayNumber(options.since) : low, last = until ? DayNumber(options.until) : high;
	if (low > high) {	// no start in the window
		first = since ? first : until ? last : 1;
		last = until ? last : since ? first : 0;
	}
	if (calendar != nullptr && last - first + 1 > CALENDAR_DAYS) {
		std::fprintf(stderr, "startlog: the logs span %s to %s, more than 10 years: a calendar draws 10 years at "
				     "most; narrow it with --since and --until\n",
		    DateText(first).c_str(), DateText(last).c_str());
		logs.failed = true;
		return;
	}
	if ((calendar != nullptr && !calendar->open()) || (hours != nullptr && !hours->open())) {
		logs.failed = true;
		return;
	}

	// The second reading draws, a machine at a time.
	std::unique_ptr<Calendar> days_picture;
	std::unique_ptr<HoursPicture> hours_picture;
	std::vector<Day> days;
	if (calendar != nullptr) {
		days_picture = std::make_unique<Calendar>(calendar->file(), first, last, machines);
		days_picture->Begin();
		std::vector<int> started(first <= last ? last - first + 1 : 0);
		for (const auto &[day, count] : fleet_days)
			if (day >= first && day <= last)
				started[day - first] = count;
		days_picture->Fleet(started);
		days.resize(started.size());
	}
	if (hours != nullptr) {
		hours_picture = std::make_unique<HoursPicture>(hours->file(), low, high, machines, most, fleet_most);
		hours_picture->Begin();
		hours_picture->Fleet(fleet_week);
	}
	for (size_t m = 0; m < machines.size(); m++) {
		std::fill(days.begin(), days.end(), Day());
		Week week = {};
		read(machines[m], [&](const Start &start, long day) {
			tally(week, start);
			if (day < first || day > last || days.empty())
				return;
			Day &d = days[day - first];
			if (d.starts < DAY_TIMES)
				d.times[d.starts] = (short)(start.hour * 60 + start.minute);
			d.starts++;
		});
		if (days_picture)
			days_picture->Draw(m, days);
		if (hours_picture)
			hours_picture->Draw(m, week);
	}
	if (days_picture)
		days_picture->End();
	if (hours_picture)
		hours_picture->End();
	// Replaced only by whole pictures of logs read cleanly.
	if (!logs.failed && calendar != nullptr && !calendar->commit())
		logs.failed = true;
	if (!logs.failed && hours != nullptr && !hours->commit())
		logs.failed = true;
}

}  // namespace

int main(int argc, char *argv[])
{
	static const struct option LONG_OPTIONS[] = {
		{"format", required_argument, nullptr, 'f'},
		{"since", required_argument, nullptr, 's'},
		{"until", required_argument, nullptr, 'u'},
		{"count", required_argument, nullptr, 'c'},
		{"calendar", required_argument, nullptr, 'g'},
		{"calendar-hours", required_argument, nullptr, 'H'},
		{"files0-from", required_argument, nullptr, '0'},
		{"help", no_argument, nullptr, 'h'},
		{"version", no_argument, nullptr, 'V'},
		{nullptr, 0, nullptr, 0},
	};
	Options options;
	std::vector<std::string> files0;
	int option;
	while ((option = getopt_long(argc, argv, "", LONG_OPTIONS, nullptr)) != -1) {
		std::string value = optarg != nullptr ? optarg : "";
		switch (option) {
		case 'f': options.format = Choose<Format>(value, {{"text", Format::Text}, {"csv", Format::Csv},
			      {"json", Format::Json}}, "no such format"); break;
		case 's': options.since = DateKey(optarg); break;
		case 'u': options.until = DateKey(optarg); break;
		case 'c': options.count = Choose<Period>(value, {{"day", Period::Day}, {"month", Period::Month},
			      {"year", Period::Year}, {"weekday", Period::Weekday}}, "no such period"); break;
		case 'g':
		case 'H':
			if (value.empty())
				Bad(option == 'g' ? "--calendar" : "--calendar-hours", "no file named");
			(option == 'g' ? options.calendar : options.hours) = value;
			break;
		case '0': files0.push_back(value); break;
		case 'h': Help();
		case 'V':
			std::printf("%s\n", VERSION);
			return OutputWritten() ? 0 : 1;
		default: Usage(1);
		}
	}
	if (options.since > options.until)
		Bad("--since is later than --until", "nothing to show");
	bool draw = !options.calendar.empty() || !options.hours.empty();
	if (draw && options.count != Period::None)
		Bad("--count and a picture", "one at a time");
	if (!options.calendar.empty() && !options.hours.empty() && SameFile(options.calendar, options.hours))
		Bad("--calendar and --calendar-hours name one file", options.calendar.c_str());

	std::vector<Input> inputs;
	for (int i = optind; i < argc; i++)
		inputs.push_back(Operand(argv[i]));
	for (const std::string &path : files0)
		ReadFiles0(path, inputs);
	if (inputs.empty() && files0.empty())
		inputs.push_back({"StartLog.txt", FolderName("StartLog.txt")});

	std::unique_ptr<ReplacedFile> calendar, hours;
	Logs logs{inputs, {}};
	if (!options.calendar.empty()) {
		calendar = std::make_unique<ReplacedFile>(options.calendar);
		logs.outputs.push_back(calendar.get());
	}
	if (!options.hours.empty()) {
		hours = std::make_unique<ReplacedFile>(options.hours);
		logs.outputs.push_back(hours.get());
	}
	bool written = true;
	if (draw)
		Draw(options, logs, calendar.get(), hours.get());
	else if (options.count != Period::None)
		written = Count(options, logs);
	else
		written = List(options, logs);
	if (!OutputWritten() || !written)
		return 1;
	return logs.failed ? 1 : logs.alien ? 2 : 0;
}
