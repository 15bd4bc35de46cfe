// startlog: lists, counts and draws the starts that tarvel's logs record.
//
//	startlog [--format=text|csv|json] [--since=YYYY-MM-DD] [--until=YYYY-MM-DD]
//	         [--count=day|month|year|weekday | --calendar=FILE.svg]
//	         [--files0-from=FILE] [[NAME=]FILE ...]
//
// It only reads the logs.  Exit status: 0 when all was read cleanly, 2 when
// some line was no log's (reported and skipped), 1 when a file could not
// be read, an option was wrong or the output could not be written.
//
// Memory and open files stay flat however many logs there are: a log is
// open only while it is read, listings merge a batch of logs at a time,
// counts hold one machine's periods at a time, and the calendar is drawn
// as it is written.
#include <getopt.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <numeric>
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
	bool windowed = false;			// --since or --until given
	Period count = Period::None;
	std::string calendar;
	bool draw = false;			// --calendar given
};

// A log to read: its path and its machine.
struct Input {
	std::string path, machine;
};

const char USAGE[] =
    "usage: startlog [--format=text|csv|json] [--since=YYYY-MM-DD] [--until=YYYY-MM-DD]\n"
    "                [--count=day|month|year|weekday | --calendar=FILE.svg]\n"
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
		   "  --calendar=FILE.svg             draw a calendar of the starts into FILE.svg\n"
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

std::string DateText(int year, int month, int day)
{
	char text[16];
	std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
	return text;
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
	const ReplacedFile *output;	// refused as an input
	bool failed = false, alien = false;

	std::unique_ptr<LogStream> open(size_t i)
	{
		auto log = std::make_unique<LogStream>(inputs[i].path, inputs[i].machine);
		if (!log->open()) {
			failed = true;
			return nullptr;
		}
		if (output != nullptr && output->is(log->device(), log->inode())) {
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

// The calendar, a panel a log: a first reading of every log for the
// frames and the picture's size, then a second to draw, a log at a time.
void Draw(const Options &options, Logs &logs, ReplacedFile &out)
{
	const std::vector<Input> &inputs = logs.inputs;
	for (const Input &input : inputs)
		if (input.path == "-") {
			std::fprintf(stderr, "startlog: -: the calendar reads each log twice: give it a file\n");
			logs.failed = true;
			return;
		}
	if (options.windowed && DayNumber(options.until) - DayNumber(options.since) + 1 > CALENDAR_DAYS) {
		std::fprintf(stderr, "startlog: --since and --until are more than 10 years apart: a calendar draws 10 years at most\n");
		logs.failed = true;
		return;
	}
	auto each_day = [&](LogStream &log, const std::function<void(long)> &day) {
		Start start;
		while (log.next(start))
			if (InWindow(options, start))
				day(DayNumber(start.date.key()));
	};
	std::vector<Panel> panels(inputs.size());
	long first = LONG_MAX, last = LONG_MIN;
	int width = 200, height = 0;
	for (size_t i = 0; i < inputs.size(); i++) {
		Panel &panel = panels[i];
		panel.machine = inputs[i].machine;
		std::unique_ptr<LogStream> log = logs.open(i);
		long day = LONG_MIN;
		int starts = 0;
		if (log != nullptr) {
			each_day(*log, [&](long d) {
				starts = d == day ? starts + 1 : 1;
				day = d;
				panel.most = std::max(panel.most, starts);
				panel.first = panel.empty() ? d : std::min(panel.first, d);
				panel.last = std::max(panel.last, d);
			});
			logs.done(*log);
		}
		if (!panel.empty()) {
			first = std::min(first, panel.first);
			last = std::max(last, panel.last);
		}
		width = std::max(width, panel.width());
		height += panel.height();
	}
	if (logs.failed)
		return;
	if (first <= last && last - first + 1 > CALENDAR_DAYS) {
		int y1, m1, d1, y2, m2, d2;
		CivilFromDays(first, y1, m1, d1);
		CivilFromDays(last, y2, m2, d2);
		std::fprintf(stderr, "startlog: the logs span %s to %s, more than 10 years: a calendar draws 10 years at "
				     "most; narrow it with --since and --until\n",
		    DateText(y1, m1, d1).c_str(), DateText(y2, m2, d2).c_str());
		logs.failed = true;
		return;
	}
	if (!out.open()) {
		logs.failed = true;
		return;
	}
	CalendarBegin(out.file(), width, height);
	int y = 0;
	for (size_t i = 0; i < inputs.size(); i++) {
		std::map<long, int> days;
		std::unique_ptr<LogStream> log = logs.open(i);
		if (log != nullptr) {
			each_day(*log, [&](long d) { days[d]++; });
			logs.done(*log);
		}
		CalendarPanel(out.file(), y, panels[i], days);
		y += panels[i].height();
	}
	CalendarEnd(out.file());
	// Replaced only by a whole calendar of logs read cleanly.
	if (!logs.failed && !out.commit())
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
		case 's': options.since = DateKey(optarg); options.windowed = true; break;
		case 'u': options.until = DateKey(optarg); options.windowed = true; break;
		case 'c': options.count = Choose<Period>(value, {{"day", Period::Day}, {"month", Period::Month},
			      {"year", Period::Year}, {"weekday", Period::Weekday}}, "no such period"); break;
		case 'g':
			if (value.empty())
				Bad("--calendar", "no file named");
			options.calendar = value;
			options.draw = true;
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
	if (options.draw && options.count != Period::None)
		Bad("--count and --calendar", "one at a time");

	std::vector<Input> inputs;
	for (int i = optind; i < argc; i++)
		inputs.push_back(Operand(argv[i]));
	for (const std::string &path : files0)
		ReadFiles0(path, inputs);
	if (inputs.empty() && files0.empty())
		inputs.push_back({"StartLog.txt", FolderName("StartLog.txt")});

	std::unique_ptr<ReplacedFile> calendar;
	if (options.draw)
		calendar = std::make_unique<ReplacedFile>(options.calendar);
	Logs logs{inputs, calendar.get()};
	bool written = true;
	if (options.draw)
		Draw(options, logs, *calendar);
	else if (options.count != Period::None)
		written = Count(options, logs);
	else
		written = List(options, logs);
	if (!OutputWritten() || !written)
		return 1;
	return logs.failed ? 1 : logs.alien ? 2 : 0;
}
