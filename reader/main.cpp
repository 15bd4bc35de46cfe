// startlog: lists, counts and draws the starts that tarvel's logs record.
//
//	startlog [--format=text|csv|json|prometheus] [--since=YYYY-MM-DD]
//	         [--until=YYYY-MM-DD] [--quiet=DAYS] [--inventory=FILE]
//	         [--machines | --count=day|month|year|weekday|hour |
//	          [--calendar=FILE.svg] [--calendar-hours=FILE.svg] |
//	          --report=FILE.html]
//	         [--output=FILE] [--files0-from=FILE] [--max-log-size=BYTES]
//	         [--max-machines=N] [[NAME=]FILE ...]
//
// It only reads the logs.  Exit status: 0 when every log was read cleanly;
// 2 when the answer was given but some input was not read (a line that is
// no log's, reported and skipped; a log that could not be read, or was
// refused); 1 when there is no answer: no log read at all, an output that
// could not be made, a wrong option.
//
// Memory and open files stay flat however many logs there are: a log is
// open only while it is read, listings merge a batch of logs at a time,
// counts hold one machine's periods at a time, and the pictures are drawn
// as they are written.
#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "date.h"
#include "escape.h"
#include "failure.h"
#include "fleet.h"
#include "host.h"
#include "metrics.h"
#include "number.h"
#include "output.h"
#include "page.h"
#include "pictures.h"
#include "report.h"
#include "summary.h"
#include "table.h"

namespace {

const char VERSION[] = "startlog 1.0.0";

const char USAGE[] = "usage: startlog [--format=text|csv|json|prometheus] [--since=YYYY-MM-DD]\n"
		     "                [--until=YYYY-MM-DD] [--quiet=DAYS] [--inventory=FILE]\n"
		     "                [--machines | --count=day|month|year|weekday|hour |\n"
		     "                 [--calendar=FILE.svg] [--calendar-hours=FILE.svg] |\n"
		     "                 --report=FILE.html]\n"
		     "                [--output=FILE] [--files0-from=FILE] [--max-log-size=BYTES]\n"
		     "                [--max-machines=N] [[NAME=]FILE ...]\n";

// Every message names what it names as it is: escaped here, once, so a
// name found in a share cannot move the admin's terminal.
void Say(const std::string &what)
{
	std::fprintf(stderr, "startlog: %s\n", Escaped(what).c_str());
}

// A wrong option: what is wrong, in a line, and where the options are.
[[noreturn]] void Wrong(const std::string &what)
{
	Say(what);
	std::fputs("Try 'startlog --help' for the options.\n", stderr);
	std::exit(1);
}

// A log's reports of its lines, FILE:LINE: first: no prefix of ours.
void Report(const std::string &line)
{
	std::fprintf(stderr, "%s\n", Escaped(line).c_str());
}

// Whether everything written to standard output got there; says so when
// not.
bool OutputWritten()
{
	if (std::fflush(stdout) == 0 && !std::ferror(stdout))
		return true;
	Say(SystemError("cannot write the output", errno));
	return false;
}

// The usage and a line for each option, on standard output.
[[noreturn]] void Help()
{
	std::fputs(USAGE, stdout);
	std::printf(
	    "\nLists the starts that tarvel logged in each FILE, ./%s without one.\n\n", CurrentLog().path.c_str());
	std::fputs("  --format=text|csv|json          a table (the default), CSV, or JSON Lines\n"
		   "  --format=prometheus             each machine's starts and last start as metrics\n"
		   "                                  for node exporter's textfile collector\n"
		   "  --since=YYYY-MM-DD              only the starts on this day and later\n"
		   "  --until=YYYY-MM-DD              only the starts on this day and earlier\n"
		   "  --machines                      a line a machine: its first and last start, its\n"
		   "                                  starts, days and busiest day, the days since it\n"
		   "                                  last started; the quietest first\n"
		   "  --quiet=DAYS                    only the machines not started for DAYS days or\n"
		   "                                  more, and those never started (--machines\n"
		   "                                  without a count or a picture)\n"
		   "  --count=day|month|year|weekday|hour\n"
		   "                                  how many starts each machine had a period\n"
		   "  --inventory=FILE                the machines the fleet has, a name a line: each\n"
		   "                                  one gets a row, those with no log first\n"
		   "  --calendar=FILE.svg             draw the starts of each day into FILE.svg\n"
		   "  --calendar-hours=FILE.svg       draw the starts by weekday and hour into FILE.svg\n"
		   "  --report=FILE.html              write the report page into FILE.html: the fleet\n"
		   "                                  at a glance, each machine on a click\n"
		   "  --output=FILE                   write the table or the metrics into FILE, whole\n"
		   "                                  or not at all\n"
		   "  --files0-from=FILE              read more FILEs from FILE, each ended by a NUL\n"
		   "  --max-log-size=BYTES            refuse a log found in a folder that is larger\n"
		   "                                  (64 MiB unless told; K, M or G for 1024s)\n"
		   "  --max-machines=N                the machines the report and the metrics hold at\n"
		   "                                  most (100000 unless told); the rest counted\n"
		   "  --help                          show this help and exit\n"
		   "  --version                       show the version and exit\n",
	    stdout);
	std::exit(OutputWritten() ? 0 : 1);
}

[[noreturn]] void Bad(const char *what, const char *value)
{
	Wrong(std::string(what) + ": " + value);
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

// A whole number of days, 0 or more.
long DaysOption(const char *text)
{
	char *end = nullptr;
	errno = 0;
	long days = *text >= '0' && *text <= '9' ? std::strtol(text, &end, 10) : -1;
	if (days < 0 || *end != '\0' || errno != 0)
		Bad("--quiet: not a number of days", text);
	return days;
}

// A whole number, 1 or more, with K, M or G for 1024, 1024² or 1024³.
unsigned long long SizeOption(const char *option, const char *text, bool units)
{
	char *end = nullptr;
	errno = 0;
	unsigned long long value = *text >= '0' && *text <= '9' ? std::strtoull(text, &end, 10) : 0;
	int shift = 0;
	if (units && end != nullptr && *end != '\0' && end[1] == '\0')
		shift = *end == 'K' || *end == 'k' ? 10 : *end == 'M' ? 20 : *end == 'G' ? 30 : -1;
	if (value == 0 || end == nullptr || errno != 0 || shift < 0 || (*end != '\0' && shift == 0) ||
	    value > (~0ULL >> shift))
		Bad(option, text);
	return value << shift;
}

Day DayOption(const char *text)
{
	std::optional<Day> day = ParseDay(text);
	if (!day)
		Bad("not a date (YYYY-MM-DD)", text);
	return *day;
}

// Whether two outputs are one file: the same path, or the same file
// under two names.
bool SameFile(const std::string &a, const std::string &b)
{
	host::Status one, two;
	if (host::Look(a, one) && host::Look(b, two))
		return one.id == two.id;
	auto where = [](const std::string &path) {
		size_t slash = host::LastSeparator(path);
		std::string real = host::RealPath(slash == std::string::npos ? "." : path.substr(0, slash + 1));
		return real.empty() ? path : host::Join(real, path.substr(slash + 1));
	};
	return where(a) == where(b);
}

}  // namespace

int main(int argc, char *argv[])
{
	// The arguments in UTF-8 on every host.
	std::vector<std::string> arguments = host::Arguments(argc, argv);
	std::vector<char *> pointers;
	for (std::string &argument : arguments)
		pointers.push_back(argument.data());
	pointers.push_back(nullptr);
	argc = (int)arguments.size();
	argv = pointers.data();

	static const struct option LONG_OPTIONS[] = {
	    {"format", required_argument, nullptr, 'f'},
	    {"since", required_argument, nullptr, 's'},
	    {"until", required_argument, nullptr, 'u'},
	    {"count", required_argument, nullptr, 'c'},
	    {"machines", no_argument, nullptr, 'm'},
	    {"quiet", required_argument, nullptr, 'q'},
	    {"calendar", required_argument, nullptr, 'g'},
	    {"calendar-hours", required_argument, nullptr, 'H'},
	    {"inventory", required_argument, nullptr, 'i'},
	    {"report", required_argument, nullptr, 'r'},
	    {"output", required_argument, nullptr, 'o'},
	    {"files0-from", required_argument, nullptr, '0'},
	    {"max-log-size", required_argument, nullptr, 'L'},
	    {"max-machines", required_argument, nullptr, 'M'},
	    {"help", no_argument, nullptr, 'h'},
	    {"version", no_argument, nullptr, 'V'},
	    {nullptr, 0, nullptr, 0},
	};
	// A listing into a file or a pipe is written in large blocks.
	static char buffer[1 << 16];
	if (!host::Terminal(stdout))
		std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
	Format format = Format::Text;
	Window window;
	Period count = Period::None;
	bool machines = false;
	std::optional<long> quiet;
	bool metrics = false;
	std::string calendar_path, hours_path, output_path, inventory_path, report_path;
	std::vector<std::string> files0;
	unsigned long long most_log_bytes = Logs::DEFAULT_MOST_BYTES;
	size_t most_machines = MOST_MACHINES;
	int option;
	opterr = 0;  // its errors said in startlog's words
	while ((option = getopt_long(argc, argv, ":", LONG_OPTIONS, nullptr)) != -1) {
		std::string value = optarg != nullptr ? optarg : "";
		switch (option) {
		case 'f':
			metrics = value == "prometheus";
			if (!metrics)
				format = Choose<Format>(value,
				    {{"text", Format::Text}, {"csv", Format::Csv}, {"json", Format::Json}},
				    "no such format");
			break;
		case 's': window.since = DayOption(optarg); break;
		case 'u': window.until = DayOption(optarg); break;
		case 'c':
			count = Choose<Period>(value,
			    {{"day", Period::Day}, {"month", Period::Month}, {"year", Period::Year},
				{"weekday", Period::Weekday}, {"hour", Period::Hour}},
			    "no such period");
			break;
		case 'm': machines = true; break;
		case 'q': quiet = DaysOption(optarg); break;
		case 'g':
		case 'H':
			if (value.empty())
				Bad(option == 'g' ? "--calendar" : "--calendar-hours", "no file named");
			(option == 'g' ? calendar_path : hours_path) = value;
			break;
		case 'o':
		case 'i':
		case 'r':
			if (value.empty())
				Bad(option == 'o'     ? "--output" :
					option == 'i' ? "--inventory" :
							"--report",
				    "no file named");
			(option == 'o' ? output_path : option == 'i' ? inventory_path : report_path) = value;
			break;
		case '0': files0.push_back(value); break;
		case 'L': most_log_bytes = SizeOption("--max-log-size: not a size in bytes", optarg, true); break;
		case 'M':
			most_machines = (size_t)SizeOption("--max-machines: not a number of machines", optarg, false);
			break;
		case 'h': Help();
		case 'V': std::printf("%s\n", VERSION); return OutputWritten() ? 0 : 1;
		case ':': Wrong(std::string(argv[optind - 1]) + ": needs a value");
		default: {
			// A long option as given, a short one by its letter.
			std::string given = argv[optind - 1];
			if (given.rfind("--", 0) != 0)
				given = std::string("-") + (char)optopt;
			Wrong("no such option: " + given);
		}
		}
	}
	if (window.since && window.until && *window.since > *window.until)
		Bad("--since is later than --until", "nothing to show");
	bool draw = !calendar_path.empty() || !hours_path.empty();
	if (draw && count != Period::None)
		Bad("--count and a picture", "one at a time");
	if (machines && count != Period::None)
		Bad("--machines and --count", "one at a time");
	if (machines && draw)
		Bad("--machines and a picture", "one at a time");
	bool report = !report_path.empty();
	if (report && (draw || count != Period::None || machines || metrics || !output_path.empty()))
		Bad("--report and another output", "one at a time");
	if (metrics && (draw || count != Period::None))
		Bad("--format=prometheus", "the machines' metrics only");
	if (metrics && (window.since || window.until || quiet))
		Bad("--format=prometheus and --since, --until or --quiet",
		    "the metrics are every start the logs hold: filter them where they are read");
	if (!output_path.empty() && draw)
		Bad("--output and a picture", "a picture is written into its own file");
	// Alone, --quiet asks which machines are quiet; the metrics are theirs.
	machines = machines || metrics || (quiet && !draw && count == Period::None);
	if (!inventory_path.empty() && !machines && !draw && !report)
		Bad("--inventory", "only with --machines, the metrics, the report or a picture");
	Day reference = window.until.value_or(Today());
	if (!calendar_path.empty() && !hours_path.empty() && SameFile(calendar_path, hours_path))
		Bad("--calendar and --calendar-hours name one file", calendar_path.c_str());

	// The current folder's log only when nothing at all is named: a share
	// that is not mounted is no fleet of one.
	std::vector<Input> inputs;
	bool named = true;
	for (int i = optind; i < argc; i++)
		named = AddOperand(argv[i], inputs, Say) && named;
	try {
		for (const std::string &path : files0)
			named = ReadFiles0(path, inputs, Say) && named;
	} catch (const Failure &failure) {
		Say(failure.what());
		return 1;
	}
	if (optind == argc && files0.empty())
		inputs.push_back(CurrentLog());
	Unique(inputs, Say);
	Inventory inventory;
	try {
		if (!inventory_path.empty())
			inventory.read(inventory_path);
	} catch (const Failure &failure) {
		Say(failure.what());
		return 1;
	}
	inventory.AddUnseen(inputs);
	// One folder read is one fleet: its metrics say which.
	std::string fleet;
	host::Status status;
	if ((metrics || report) && optind + 1 == argc && files0.empty() && host::Look(argv[optind], status) &&
	    status.kind == host::Kind::Folder) {
		fleet = host::RealPath(argv[optind]);
		if (fleet.empty())
			fleet = argv[optind];
	}

	Logs logs(std::move(inputs), Say, Report, most_log_bytes);
	if (!named)
		logs.fail();
	std::unique_ptr<ReplacedFile> calendar, hours, output, page;
	FILE *out = stdout;
	bool written = true;
	try {
		for (auto [file, path] : {std::pair(&calendar, &calendar_path), std::pair(&hours, &hours_path),
			 std::pair(&page, &report_path), std::pair(&output, &output_path)})
			if (!path->empty())
				*file = std::make_unique<ReplacedFile>(*path);
		logs.refuse({calendar.get(), hours.get(), page.get(), output.get()});
		// Before any log is read: a target a link or no file refuses the run.
		for (ReplacedFile *file : {calendar.get(), hours.get(), page.get(), output.get()})
			if (file != nullptr)
				file->check();
		if (page != nullptr)
			page->open();
		if (output != nullptr) {
			output->open();
			out = output->file();
		}
	} catch (const Failure &failure) {
		Say(failure.what());
		return 1;
	}
	try {
		if (draw) {
			DrawPictures(logs, window, reference, quiet, calendar.get(), hours.get());
			size_t unread = logs.unread();
			for (const ReplacedFile *picture : {calendar.get(), hours.get()})
				if (picture != nullptr && picture->committed() && unread > 0)
					Say(picture->path() + " drawn without " + Plural((long)unread, "log") +
					    " that could not be read");
		} else if (report) {
			// The folder as the admin named it.
			std::string title = "Starts of " +
			    (fleet.empty() ? std::string("the machines named") : argv[optind]) + " to " +
			    DateText(reference);
			WritePage(page->file(), logs, window, reference, quiet,
			    inventory_path.empty() ? nullptr : &inventory, title, MOST_PAGE_BYTES, most_machines);
			page->commit();  // throws when a write failed
			if (logs.unread() > 0)
				Say(page->path() + " made without " + Plural((long)logs.unread(), "log") +
				    " that could not be read");
		} else if (machines) {
			// The metrics hold what node exporter can serve; a table
			// holds every machine.
			size_t left_out = 0;
			std::vector<Record> records =
			    Records(logs, window, reference, quiet, inventory_path.empty() ? nullptr : &inventory,
				nullptr, metrics ? most_machines : SIZE_MAX, &left_out);
			written = metrics ? WriteMetrics(out, records, logs.unread(), fleet, left_out) :
					    WriteRecords(out, format, records, !inventory_path.empty());
		} else if (count != Period::None)
			written = Count(logs, out, format, window, count, reference, quiet);
		else
			written = List(logs, out, format, window);
		if (output != nullptr)
			output->commit();  // throws when a write failed
	} catch (const Failure &failure) {
		Say(failure.what());
		written = false;
	}
	if (!OutputWritten() || !written)
		return 1;
	for (const ReplacedFile *file : {calendar.get(), hours.get(), page.get(), output.get()})
		if (file != nullptr && !file->committed())
			return 1;
	// No log read at all is no answer; a log not read is part of one.
	bool logged = std::any_of(logs.inputs().begin(), logs.inputs().end(), [](const Input &i) { return !i.none; });
	if (logs.read() == 0 && (logged || !named))
		return 1;
	return logs.failed() || logs.alien() ? 2 : 0;
}
