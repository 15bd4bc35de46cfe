// startlog: lists, counts and draws the starts that tarvel's logs record.
//
//	startlog [--format=text|csv|json] [--since=YYYY-MM-DD] [--until=YYYY-MM-DD]
//	         [--count=day|month|year|weekday] [--calendar=FILE.svg] [[NAME=]FILE ...]
//
// It only reads the logs.  Exit status: 0 when all was read cleanly, 2 when
// some line was no log's (reported and skipped), 1 when a file could not
// be read or an option was wrong.
#include <getopt.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "calendar.h"
#include "log.h"

namespace {

const char VERSION[] = "startlog 1.0.0";

enum class Format { Text, Csv, Json };
enum class Period { None, Day, Month, Year, Weekday };

struct Options {
	Format format = Format::Text;
	long since = 0, until = 99999999;	// as Date::key()
	Period count = Period::None;
	std::string calendar;
};

const char USAGE[] =
    "usage: startlog [--format=text|csv|json] [--since=YYYY-MM-DD] [--until=YYYY-MM-DD]\n"
    "                [--count=day|month|year|weekday] [--calendar=FILE.svg] [[NAME=]FILE ...]\n";

[[noreturn]] void Usage(int status)
{
	std::fputs(USAGE, stderr);
	std::exit(status);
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
		   "  --help                          show this help and exit\n"
		   "  --version                       show the version and exit\n",
	    stdout);
	std::exit(0);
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

long DateKey(const char *text)
{
	int year, month, day;
	char end;
	if (std::strlen(text) != 10 || std::sscanf(text, "%4d-%2d-%2d%c", &year, &month, &day, &end) != 3 ||
	    month < 1 || month > 12 || day < 1 || day > 31)
		Bad("not a date (YYYY-MM-DD)", text);
	return (long)year * 10000 + month * 100 + day;
}

// The machine of a log: the name of the folder that holds it.
std::string FolderName(const std::string &path)
{
	std::string folder = path.find('/') == std::string::npos ? "." : path.substr(0, path.rfind('/') + 1);
	char real[PATH_MAX];
	if (realpath(folder.c_str(), real) == nullptr)
		return folder;
	std::string name = real;
	return name == "/" ? name : name.substr(name.rfind('/') + 1);
}

std::string TwoDigits(int n)
{
	char text[8];
	std::snprintf(text, sizeof text, "%02d", n);
	return text;
}

std::string DateText(const Date &date)
{
	char text[16];
	std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
	return text;
}

std::string StartText(const Start &start, char separator)
{
	char text[32];
	std::snprintf(text, sizeof text, "%04d-%02d-%02d%c%02d:%02d:%02d", start.date.year, start.date.month,
	    start.date.day, separator, start.hour, start.minute, start.second);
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

// Prints the rows of a table a person reads, columns aligned.
void PrintTable(const std::vector<std::vector<std::string>> &rows)
{
	std::vector<size_t> widths;
	for (const auto &row : rows)
		for (size_t i = 0; i < row.size(); i++) {
			if (widths.size() <= i)
				widths.push_back(0);
			widths[i] = std::max(widths[i], row[i].size());
		}
	for (const auto &row : rows) {
		std::string line;
		for (size_t i = 0; i < row.size(); i++) {
			line += row[i];
			if (i + 1 < row.size())
				line += std::string(widths[i] - row[i].size() + 2, ' ');
		}
		std::printf("%s\n", line.c_str());
	}
}

bool InWindow(const Options &options, const Start &start)
{
	long day = start.date.key();
	return day >= options.since && day <= options.until;
}

// The starts of all logs in time order, as a merge of the streams: each
// log keeps its own order, ties go by the order of the arguments.
void List(const Options &options, std::vector<std::unique_ptr<LogStream>> &logs)
{
	struct Head {
		LogStream *log;
		std::string name;	// rendered once per file
		Start start;
		bool live;
	};
	std::vector<Head> heads;
	size_t width = std::strlen("machine");
	for (auto &log : logs) {
		Head head{log.get(), "", {}, false};
		head.name = options.format == Format::Json ? JsonString(log->machine()) :
		    options.format == Format::Csv ? CsvField(log->machine()) : log->machine();
		width = std::max(width, log->machine().size());
		heads.push_back(head);
	}
	auto advance = [&](Head &head) {
		while ((head.live = head.log->next(head.start)) && !InWindow(options, head.start))
			;
	};
	for (Head &head : heads)
		advance(head);

	if (options.format == Format::Csv)
		std::printf("machine,start,first_of_day\n");
	else if (options.format == Format::Text)
		std::printf("%-*s  %-23s  %s\n", (int)width, "machine", "start", "first of day");
	for (;;) {
		Head *next = nullptr;
		for (Head &head : heads)
			if (head.live && (next == nullptr || head.start.key() < next->start.key()))
				next = &head;
		if (next == nullptr)
			break;
		const Start &start = next->start;
		switch (options.format) {
		case Format::Csv:
			std::printf("%s,%s,%s\n", next->name.c_str(), StartText(start, 'T').c_str(),
			    start.first_of_day ? "true" : "false");
			break;
		case Format::Json:
			std::printf("{\"machine\":%s,\"start\":\"%s\",\"first_of_day\":%s}\n", next->name.c_str(),
			    StartText(start, 'T').c_str(), start.first_of_day ? "true" : "false");
			break;
		case Format::Text:
			std::printf("%-*s  %s %s  %s\n", (int)width, next->name.c_str(),
			    DayName(start.date.weekday).c_str(), StartText(start, ' ').c_str(), start.first_of_day ? "yes" : "");
			break;
		}
		advance(*next);
	}
}

// How many starts each machine had in each period.
void Count(const Options &options, std::vector<std::unique_ptr<LogStream>> &logs)
{
	std::map<std::string, std::map<long, long>> counts;	// machine, period key
	for (auto &log : logs) {
		auto &periods = counts[log->machine()];
		Start start;
		long period = -1, starts = 0;	// the period at hand, counted apart
		while (log->next(start)) {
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
	}
	auto name = [&](long key) {
		switch (options.count) {
		case Period::Day: return DateText(Date{(int)(key / 10000), (int)(key / 100 % 100), (int)(key % 100), 0});
		case Period::Month: return std::to_string(key / 100) + "-" + TwoDigits((int)(key % 100));
		case Period::Year: return std::to_string(key);
		default: return DayName((int)key);
		}
	};
	std::vector<std::vector<std::string>> table = {{"machine", "period", "starts"}};
	if (options.format == Format::Csv)
		std::printf("machine,period,starts\n");
	for (const auto &[machine, periods] : counts)
		for (const auto &[key, starts] : periods) {
			if (options.format == Format::Csv)
				std::printf("%s,%s,%ld\n", CsvField(machine).c_str(), name(key).c_str(), starts);
			else if (options.format == Format::Json)
				std::printf("{\"machine\":%s,\"period\":\"%s\",\"starts\":%ld}\n", JsonString(machine).c_str(),
				    name(key).c_str(), starts);
			else
				table.push_back({machine, name(key), std::to_string(starts)});
		}
	if (options.format == Format::Text)
		PrintTable(table);
}

void Draw(const Options &options, std::vector<std::unique_ptr<LogStream>> &logs, bool &failed)
{
	std::vector<MachineDays> machines;
	for (auto &log : logs) {
		MachineDays days{log->machine(), {}};
		Start start;
		while (log->next(start))
			if (InWindow(options, start))
				days.starts[start.date.key()]++;
		machines.push_back(std::move(days));
	}
	FILE *out = std::fopen(options.calendar.c_str(), "w");
	if (out == nullptr) {
		std::fprintf(stderr, "startlog: %s: %s\n", options.calendar.c_str(), std::strerror(errno));
		failed = true;
		return;
	}
	std::string svg = CalendarSvg(machines);
	if (std::fwrite(svg.data(), 1, svg.size(), out) != svg.size() || std::fclose(out) != 0) {
		std::fprintf(stderr, "startlog: %s: cannot write\n", options.calendar.c_str());
		failed = true;
	}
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
		{"help", no_argument, nullptr, 'h'},
		{"version", no_argument, nullptr, 'V'},
		{nullptr, 0, nullptr, 0},
	};
	Options options;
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
		case 'g': options.calendar = value; break;
		case 'h': Help();
		case 'V': std::printf("%s\n", VERSION); return 0;
		default: Usage(1);
		}
	}

	std::vector<std::unique_ptr<LogStream>> logs;
	if (optind == argc)
		logs.push_back(std::make_unique<LogStream>("StartLog.txt", FolderName("StartLog.txt")));
	for (int i = optind; i < argc; i++) {
		std::string operand = argv[i];
		size_t equals = operand.find('=');
		if (equals != std::string::npos && equals > 0 && operand.find('/') > equals)
			logs.push_back(std::make_unique<LogStream>(operand.substr(equals + 1), operand.substr(0, equals)));
		else
			logs.push_back(std::make_unique<LogStream>(operand, FolderName(operand)));
	}
	bool failed = false;
	for (auto &log : logs)
		if (!log->open())
			failed = true;
	std::vector<std::unique_ptr<LogStream>> readable;
	for (auto &log : logs)
		if (!log->failed())
			readable.push_back(std::move(log));

	if (!options.calendar.empty())
		Draw(options, readable, failed);
	else if (options.count != Period::None)
		Count(options, readable);
	else
		List(options, readable);

	bool alien = false;
	for (auto &log : readable) {
		failed = failed || log->failed();
		alien = alien || log->alien();
	}
	if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
		std::fprintf(stderr, "startlog: cannot write the output\n");
		failed = true;
	}
	return failed ? 1 : alien ? 2 : 0;
}
