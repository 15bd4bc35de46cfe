// startlog: lists, counts and draws the starts that tarvel's logs record.
//
//	startlog [--format=text|csv|json|prometheus] [--since=YYYY-MM-DD]
//	         [--until=YYYY-MM-DD] [--quiet=DAYS] [--inventory=FILE]
//	         [--machines | --count=day|month|year|weekday|hour |
//	          [--calendar=FILE.svg] [--calendar-hours=FILE.svg] |
//	          --report=FILE.html]
//	         [--output=FILE] [--files0-from=FILE] [--max-log-size=BYTES]
//	         [--max-machines=N] [--jobs=N] [[NAME=]FILE ...]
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
#include "inventory.h"
#include "metrics.h"
#include "number.h"
#include "output.h"
#include "page.h"
#include "pictures.h"
#include "report.h"
#include "summary.h"
#include "table.h"

namespace {

const char VERSION[] = "startlog " TARVEL_VERSION;

// More workers than this wait on one disk or one share, and hold memory.
const size_t MOST_JOBS = 256;

const char USAGE[] = "usage: startlog [--format=text|csv|json|prometheus] [--since=YYYY-MM-DD]\n"
		     "                [--until=YYYY-MM-DD] [--quiet=DAYS] [--inventory=FILE]\n"
		     "                [--machines | --count=day|month|year|weekday|hour |\n"
		     "                 [--calendar=FILE.svg] [--calendar-hours=FILE.svg] |\n"
		     "                 --report=FILE.html]\n"
		     "                [--output=FILE] [--files0-from=FILE] [--max-log-size=BYTES]\n"
		     "                [--max-machines=N] [--jobs=N] [[NAME=]FILE ...]\n";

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
		   "                                  most (60000 unless told); the rest counted\n"
		   "  -j, --jobs=N                    read N machines at once (the processors startlog\n"
		   "                                  may run on unless told)\n"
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

// What the command line asks.
struct Options {
	Format format = Format::Text;
	Window window;
	Period count = Period::None;
	bool machines = false, metrics = false, report = false, draw = false;
	std::optional<long> quiet;
	std::string calendar_path, hours_path, output_path, inventory_path, report_path;
	std::vector<std::string> files0, operands;
	unsigned long long most_log_bytes = Logs::DEFAULT_MOST_BYTES;
	size_t most_machines = MOST_MACHINES;
	size_t jobs = 0;  // the workers reading the machines; the processors when not told
};

// The options, each value checked; a wrong one ends the run.
Options Parse(int argc, char *argv[])
{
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
	    {"jobs", required_argument, nullptr, 'j'},
	    {"help", no_argument, nullptr, 'h'},
	    {"version", no_argument, nullptr, 'V'},
	    {nullptr, 0, nullptr, 0},
	};
	Options o;
	int option;
	opterr = 0;  // its errors said in startlog's words
	while ((option = getopt_long(argc, argv, ":j:", LONG_OPTIONS, nullptr)) != -1) {
		std::string value = optarg != nullptr ? optarg : "";
		switch (option) {
		case 'f':
			o.metrics = value == "prometheus";
			if (!o.metrics)
				o.format = Choose<Format>(value,
				    {{"text", Format::Text}, {"csv", Format::Csv}, {"json", Format::Json}},
				    "no such format");
			break;
		case 's': o.window.since = DayOption(optarg); break;
		case 'u': o.window.until = DayOption(optarg); break;
		case 'c':
			o.count = Choose<Period>(value,
			    {{"day", Period::Day}, {"month", Period::Month}, {"year", Period::Year},
				{"weekday", Period::Weekday}, {"hour", Period::Hour}},
			    "no such period");
			break;
		case 'm': o.machines = true; break;
		case 'q': o.quiet = DaysOption(optarg); break;
		case 'g':
		case 'H':
			if (value.empty())
				Bad(option == 'g' ? "--calendar" : "--calendar-hours", "no file named");
			(option == 'g' ? o.calendar_path : o.hours_path) = value;
			break;
		case 'o':
		case 'i':
		case 'r':
			if (value.empty())
				Bad(option == 'o'     ? "--output" :
					option == 'i' ? "--inventory" :
							"--report",
				    "no file named");
			(option == 'o' ? o.output_path : option == 'i' ? o.inventory_path : o.report_path) = value;
			break;
		case '0': o.files0.push_back(value); break;
		case 'L': o.most_log_bytes = SizeOption("--max-log-size: not a size in bytes", optarg, true); break;
		case 'M':
			o.most_machines = (size_t)SizeOption("--max-machines: not a number of machines", optarg, false);
			break;
		case 'j':
			o.jobs = (size_t)std::min(
			    SizeOption("--jobs: not a number of workers", optarg, false), (unsigned long long)MOST_JOBS);
			break;
		case 'h': Help();
		case 'V': std::printf("%s\n", VERSION); std::exit(OutputWritten() ? 0 : 1);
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
	o.operands.assign(argv + optind, argv + argc);
	return o;
}

// The options that do not go together end the run; what they leave to
// ask is filled in.
void Check(Options &o)
{
	const Window &window = o.window;
	if (window.since && window.until && *window.since > *window.until)
		Bad("--since is later than --until", "nothing to show");
	o.draw = !o.calendar_path.empty() || !o.hours_path.empty();
	o.report = !o.report_path.empty();
	if (o.draw && o.count != Period::None)
		Bad("--count and a picture", "one at a time");
	if (o.machines && o.count != Period::None)
		Bad("--machines and --count", "one at a time");
	if (o.machines && o.draw)
		Bad("--machines and a picture", "one at a time");
	if (o.report && (o.draw || o.count != Period::None || o.machines || o.metrics || !o.output_path.empty()))
		Bad("--report and another output", "one at a time");
	if (o.metrics && (o.draw || o.count != Period::None))
		Bad("--format=prometheus", "the machines' metrics only");
	if (o.metrics && (window.since || window.until || o.quiet))
		Bad("--format=prometheus and --since, --until or --quiet",
		    "the metrics are every start the logs hold: filter them where they are read");
	if (!o.output_path.empty() && o.draw)
		Bad("--output and a picture", "a picture is written into its own file");
	// Alone, --quiet asks which machines are quiet; the metrics are theirs.
	o.machines = o.machines || o.metrics || (o.quiet && !o.draw && o.count == Period::None);
	if (!o.inventory_path.empty() && !o.machines && !o.draw && !o.report)
		Bad("--inventory", "only with --machines, the metrics, the report or a picture");
	if (o.jobs == 0)
		o.jobs = std::min(host::Processors(), MOST_JOBS);
	if (!o.calendar_path.empty() && !o.hours_path.empty() && SameFile(o.calendar_path, o.hours_path))
		Bad("--calendar and --calendar-hours name one file", o.calendar_path.c_str());
}

// The logs to read, and the machines the inventory names.
struct Fleet {
	std::vector<Input> inputs;
	bool named = true;   // every operand could be looked into
	std::string folder;  // one folder read, for the metrics' label
	Inventory inventory;
	const Inventory *listed() const { return inventory.empty() ? nullptr : &inventory; }
};

// Names the logs; false, said, when a list or the inventory cannot be
// read.
bool Gather(const Options &o, Fleet &fleet)
{
	// The current folder's log only when nothing at all is named: a share
	// that is not mounted is no fleet of one.
	for (const std::string &operand : o.operands)
		fleet.named = AddOperand(operand, fleet.inputs, Say, o.jobs) && fleet.named;
	try {
		for (const std::string &path : o.files0)
			fleet.named = ReadFiles0(path, fleet.inputs, Say, o.jobs) && fleet.named;
		if (o.operands.empty() && o.files0.empty())
			fleet.inputs.push_back(CurrentLog());
		Unique(fleet.inputs, Say, o.jobs);
		if (!o.inventory_path.empty())
			fleet.inventory.read(o.inventory_path);
	} catch (const Failure &failure) {
		Say(failure.what());
		return false;
	}
	fleet.inventory.AddUnseen(fleet.inputs);
	// One folder read is one fleet: its metrics say which.
	host::Status status;
	if ((o.metrics || o.report) && o.operands.size() == 1 && o.files0.empty() &&
	    host::Look(o.operands[0], status) && status.kind == host::Kind::Folder) {
		fleet.folder = host::RealPath(o.operands[0]);
		if (fleet.folder.empty())
			fleet.folder = o.operands[0];
	}
	return true;
}

// The answer the options ask, written out; the files written named in
// written.  False when what was written did not get there; throws a
// Failure when the answer cannot be made.
bool Answer(const Options &o, const Fleet &fleet, Logs &logs, Outputs &outputs, std::vector<Outputs::Which> &written)
{
	Day reference = o.window.until.value_or(Today());
	FILE *out = outputs[Outputs::Output] != nullptr ? outputs[Outputs::Output]->file() : stdout;
	if (o.draw) {
		Drawings drawn = DrawPictures(
		    logs, o.window, reference, o.quiet, outputs[Outputs::Calendar], outputs[Outputs::Hours], o.jobs);
		if (drawn.calendar)
			written.push_back(Outputs::Calendar);
		if (drawn.hours)
			written.push_back(Outputs::Hours);
		return true;
	}
	if (o.report) {
		// The folder as the admin named it.
		std::string title = "Starts of " +
		    (fleet.folder.empty() ? std::string("the machines named") : o.operands[0]) + " to " +
		    DateText(reference);
		written.push_back(Outputs::Page);
		return WritePage(outputs[Outputs::Page]->file(), logs, o.window, reference, o.quiet, fleet.listed(),
		    title, MOST_PAGE_BYTES, o.most_machines, o.jobs);
	}
	written.push_back(Outputs::Output);
	if (o.machines) {
		// The metrics hold what node exporter can serve; a table holds
		// every machine.
		size_t left_out = 0;
		std::vector<Record> records = Records(logs, o.window, reference, o.quiet, fleet.listed(), nullptr,
		    o.metrics ? o.most_machines : SIZE_MAX, &left_out, o.jobs);
		return o.metrics ? WriteMetrics(out, records, logs.unread(), fleet.folder, left_out, o.jobs) :
				   WriteRecords(out, o.format, records, fleet.listed() != nullptr, o.jobs);
	}
	if (o.count != Period::None)
		return Count(logs, out, o.format, o.window, o.count, reference, o.quiet, o.jobs);
	return List(logs, out, o.format, o.window, o.jobs);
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
	// A listing into a file or a pipe is written in large blocks.
	static char buffer[1 << 16];
	if (!host::Terminal(stdout))
		std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);

	Options options = Parse((int)arguments.size(), pointers.data());
	Check(options);
	Fleet fleet;
	if (!Gather(options, fleet))
		return 1;
	bool logged = std::any_of(fleet.inputs.begin(), fleet.inputs.end(), [](const Input &i) { return !i.none; });
	Logs logs(std::move(fleet.inputs), Say, Report, options.most_log_bytes);
	if (!fleet.named)
		logs.fail();

	// Every output looked at and opened before any log is read.
	std::unique_ptr<Outputs> outputs;
	try {
		outputs = std::make_unique<Outputs>(
		    options.calendar_path, options.hours_path, options.report_path, options.output_path);
		logs.refuse({(*outputs)[Outputs::Calendar], (*outputs)[Outputs::Hours], (*outputs)[Outputs::Page],
		    (*outputs)[Outputs::Output]},
		    options.jobs);
		outputs->check();
		outputs->open();
	} catch (const Failure &failure) {
		Say(failure.what());
		return 1;
	}

	std::vector<Outputs::Which> written;
	bool answered = true;
	try {
		answered = Answer(options, fleet, logs, *outputs, written);
	} catch (const Failure &failure) {
		// An answer cut short: nothing is put in place.
		Say(failure.what());
		OutputWritten();
		return 1;
	}
	bool flushed = OutputWritten();
	// No log read at all is no answer: every output stays as it was.
	if (logs.read() == 0 && (logged || !fleet.named))
		return 1;
	// A file whose write failed is not put in place: its commit says why.
	for (Outputs::Which which : written) {
		const ReplacedFile *file = (*outputs)[which];
		if (file != nullptr && !outputs->commit({which}, Say))
			answered = false;
		else if (file != nullptr && which != Outputs::Output && logs.unread() > 0)
			Say(file->path() + (which == Outputs::Page ? " made without " : " drawn without ") +
			    Plural((long)logs.unread(), "log") + " that could not be read");
	}
	if (!flushed || !answered || !outputs->whole())
		return 1;
	return logs.failed() || logs.alien() ? 2 : 0;
}
