// The report page.
#include "page.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <tuple>
#include <vector>

#include "escape.h"
#include "number.h"
#include "page_assets.h"
#include "summary.h"
#include "svg.h"
#include "table.h"
#include "workers.h"

namespace {

// Builds the report in memory and then writes it out in one go. While Records reads the logs,
// Gathering collects a machine's starts in start(), and made() folds them into the fleet's totals
// and a short string of the machine's year. WritePage turns the records into a summary and plain
// table rows, then repeats them as JSON for the page's script. The year strings come last, as many
// as the byte limit leaves room for.
const int YEAR = 365;           // the days a machine's drawing shows
const size_t PLAIN_ROWS = 100;  // the rows written as HTML, for a reader without scripts
// One character stands for an hour: 9 is "9", 10 is "a" and 23 is "n".
const char HOURS[] = "0123456789abcdefghijklmn";

// Text as a JSON string that may stand in a script element: no "<".
std::string Json(const std::string &text)
{
	std::string json = JsonString(text), out;
	if (json.find('<') == std::string::npos)
		return json;
	for (char c : json)
		if (c == '<')
			out += "\\u003c";
		else
			out += c;
	return out;
}

// What the page draws, gathered as the records are read: the fleet's
// year and week, and each machine's starts of the year.  A machine's
// starts are held a day and an hour at a time, however many its log
// holds; its year as the page writes it is kept only while the years of
// the quieter machines leave room for it.
class Gathering : public RecordWatcher {
	struct Hour {
		Day day;
		int hour;
		long starts;
		bool operator<(const Hour &o) const { return day != o.day ? day < o.day : hour < o.hour; }
	};

	// A machine's year as the page writes it, and where the page writes
	// it: the order of the table's first rows.
	struct Held {
		long quiet = 0;  // less the quieter
		std::string machine;
		size_t id = 0;
		std::string days;
	};
	static bool Before(const Held &a, const Held &b)
	{
		return std::tie(a.quiet, a.machine, a.id) < std::tie(b.quiet, b.machine, b.id);
	}

	// What the machines a thread read give the page: the fleet's starts a
	// day and an hour of the week, each year's first and last day, and
	// the years held.  Each comes out the same whatever the order the
	// machines come in, so each thread keeps its own part, and the parts
	// are put together once every machine is read.  A part's years are
	// held while they are less than twice the page's bytes: then those the
	// page would write last go, until they fit it.  The page writes years
	// in the table's order up to the first it has not, and a year beyond
	// the page among some machines' is beyond it among all.
	struct Part {
		long days[YEAR] = {};
		long week[7 * 24] = {};
		std::map<int, std::pair<Day, Day>> years;
		std::vector<Held> held;
		size_t bytes = 0;
		std::vector<size_t> lost;  // the records whose years are not held
	};
	static void Trim(Part &part, size_t most)
	{
		std::sort(part.held.begin(), part.held.end(), Before);
		while (part.bytes > most && !part.held.empty()) {
			part.bytes -= part.held.back().days.size();
			part.lost.push_back(part.held.back().id);
			part.held.pop_back();
		}
	}
	Part &Mine() const
	{
		thread_local std::pair<unsigned long long, Part *> mine = {0, nullptr};
		if (mine.first != serial_) {
			std::lock_guard<std::mutex> lock(parts_lock_);
			parts_.push_back(std::make_unique<Part>());
			mine = {serial_, parts_.back().get()};
		}
		return *mine.second;
	}
	// Each gathering's own, so that a thread's part is never another's.
	static unsigned long long Serial()
	{
		static std::atomic<unsigned long long> made{0};
		return ++made;
	}
	const unsigned long long serial_ = Serial();
	mutable std::mutex parts_lock_;
	mutable std::vector<std::unique_ptr<Part>> parts_;

	// A machine's share, gathered on the worker reading it: its years,
	// its week, its starts of the year, and once kept, its year as the
	// page writes it.
	class Machine : public Gathered {
	public:
		Machine(const Gathering &g) : g_(g) {}
		void start(const Start &start) override
		{
			if (start.day > g_.reference_ || !g_.window_.holds(start.day))
				return;
			int year = YearOf(start.day);
			auto at = std::find_if(years_.rbegin(), years_.rend(), [&](const auto &y) { return y.first == year; });
			if (at == years_.rend())
				years_.push_back({year, {start.day, start.day}});
			else {
				at->second.first = std::min(at->second.first, start.day);
				at->second.second = std::max(at->second.second, start.day);
			}
			week_[start.weekday * 24 + start.hour]++;
			if (start.day <= g_.reference_ - YEAR)
				return;
			if (starts_.empty() || starts_.back().day != start.day || starts_.back().hour != start.hour) {
				if (starts_.size() >= compact_at_)
					Compact();
				starts_.push_back({start.day, start.hour, 0});
			}
			starts_.back().starts++;
		}
		void made(const Record &record, bool kept) override
		{
			if (!kept)
				return;
			Compact();
			for (const Hour &hour : starts_)
				year_starts_ += hour.starts;
			Part &part = g_.Mine();
			// A year of more starts than the page holds bytes is never
			// written: not made.  A year without a start is not held: a
			// share of a million empty folders costs the page nothing.
			if (year_starts_ > (long long)g_.most_bytes_)
				part.lost.push_back(record.id);
			else if (year_starts_ > 0) {
				part.held.push_back({-record.quiet.value_or(LONG_MAX), record.machine, record.id, Year()});
				part.bytes += part.held.back().days.size();
				if (part.bytes > 2 * g_.most_bytes_)
					Trim(part, g_.most_bytes_);
			}
			for (const auto &[year, days] : years_) {
				auto at = part.years.try_emplace(year, days).first;
				at->second.first = std::min(at->second.first, days.first);
				at->second.second = std::max(at->second.second, days.second);
			}
			for (int i = 0; i < 7 * 24; i++)
				part.week[i] += week_[i];
			for (const Hour &hour : starts_)
				part.days[hour.day - (g_.reference_ - YEAR + 1)] += hour.starts;
		}

	private:
		friend class Gathering;
		const Gathering &g_;
		std::vector<std::pair<int, std::pair<Day, Day>>> years_;  // a year's first and last day with a start
		long week_[7 * 24] = {};
		std::vector<Hour> starts_;
		size_t compact_at_ = 4096;
		long long year_starts_ = 0;

		void Compact()
		{
			std::sort(starts_.begin(), starts_.end());
			size_t kept = 0;
			for (size_t i = 0; i < starts_.size(); i++)
				if (kept > 0 && !(starts_[kept - 1] < starts_[i]))
					starts_[kept - 1].starts += starts_[i].starts;
				else
					starts_[kept++] = starts_[i];
			starts_.resize(kept);
			compact_at_ = std::max<size_t>(4096, 2 * kept);
		}
		std::string Year() const
		{
			std::string days;
			Day before = g_.reference_ - YEAR;
			for (size_t i = 0; i < starts_.size(); i++) {
				Day day = starts_[i].day;
				if (i == 0 || day != starts_[i - 1].day) {
					if (!days.empty())
						days += ' ';
					days += std::to_string(day - before);
					days += '.';
					before = day;
				}
				days.append((size_t)starts_[i].starts, HOURS[starts_[i].hour]);
			}
			return days;
		}
	};

public:
	Gathering(const Window &window, Day reference, size_t most_bytes)
	    : window_(window), reference_(reference), most_bytes_(most_bytes)
	{}

	std::unique_ptr<Gathered> gather() const override { return std::make_unique<Machine>(*this); }
	// Once every machine is read: the parts put together, the years held
	// within the page's bytes.
	void settle()
	{
		size_t bytes = 0;
		for (const std::unique_ptr<Part> &part : parts_) {
			for (const auto &[year, days] : part->years) {
				auto at = fleet_years_.try_emplace(year, days).first;
				at->second.first = std::min(at->second.first, days.first);
				at->second.second = std::max(at->second.second, days.second);
			}
			for (int i = 0; i < 7 * 24; i++)
				fleet_week_[i] += part->week[i];
			for (int i = 0; i < YEAR; i++)
				fleet_days_[i] += part->days[i];
			bytes += part->bytes;
		}
		// The years stay in the parts unless they are more than the page.
		if (bytes > most_bytes_) {
			auto all = std::make_unique<Part>();
			for (const std::unique_ptr<Part> &part : parts_) {
				std::move(part->held.begin(), part->held.end(), std::back_inserter(all->held));
				all->bytes += part->bytes;
				all->lost.insert(all->lost.end(), part->lost.begin(), part->lost.end());
			}
			Trim(*all, most_bytes_);
			parts_.clear();
			parts_.push_back(std::move(all));
		}
		for (const std::unique_ptr<Part> &part : parts_) {
			for (size_t id : part->lost) {
				if (lost_.size() <= id)
					lost_.resize(id + 1);
				lost_[id] = true;
			}
			for (const Held &held : part->held) {
				if (at_.size() <= held.id)
					at_.resize(held.id + 1, nullptr);
				at_[held.id] = &held.days;
			}
		}
	}
	// A machine's year, "DAYS.HOURS" a day with days since the one
	// before, or null when it was not kept; once settled.
	const std::string *year(size_t id) const
	{
		static const std::string NONE;
		return id < at_.size() && at_[id] != nullptr ? at_[id] :
		    id < lost_.size() && lost_[id]           ? nullptr :
							       &NONE;
	}

	long fleet_days_[YEAR] = {};    // the fleet's starts a day of the year to the reference day
	long fleet_week_[7 * 24] = {};  // its starts by weekday from Sunday and hour
	// The days covered: from the first start to the last of the years
	// the pictures draw, all years from --since when it is given; first
	// after last when there is none.
	std::pair<Day, Day> covered() const
	{
		std::set<int> years;
		for (const auto &[year, days] : fleet_years_)
			years.insert(year);
		std::optional<Years> drawn = YearsDrawn(years);
		std::pair<Day, Day> covered = {LONG_MAX, LONG_MIN};
		for (const auto &[year, days] : fleet_years_)
			if (drawn && year <= drawn->last && (window_.since || year >= drawn->first)) {
				covered.first = std::min(covered.first, days.first);
				covered.second = std::max(covered.second, days.second);
			}
		return covered;
	}

private:
	const Window &window_;
	Day reference_;
	size_t most_bytes_;
	std::map<int, std::pair<Day, Day>> fleet_years_;  // a year's first and last day with a start
	std::vector<bool> lost_;                          // by record id, the years not held
	std::vector<const std::string *> at_;  // by record id, its year in a part
};

std::string MomentCell(const std::optional<Moment> &at, int weekday)
{
	if (!at)
		return "";
	char text[MOMENT_TEXT];
	MomentText(*at, ' ', text);
	return DayName(weekday) + " " + text;
}

// The page's columns, as the data names them for the script: the
// headings of the table, and the kind of each cell.  A moment is a day
// and the time in it, or the word a row without it shows; a count a
// number; a day a day's number; a flag true or false.
struct Column {
	const char *name, *kind;
};
const Column COLUMNS[] = {{"machine", "name"}, {"first start", "moment"}, {"last start", "moment"}, {"starts", "count"},
    {"days", "count"}, {"busiest day", "day"}, {"busiest starts", "count"}, {"days since last", "count"},
    {"night starts", "count"}, {"weekend starts", "count"}, {"unlisted", "flag"}};

std::string ColumnsJson(bool inventory)
{
	std::string json = "[";
	for (const Column &column : COLUMNS) {
		if (!inventory && std::strcmp(column.name, "unlisted") == 0)
			continue;
		json += std::string(json.size() > 1 ? "," : "") + "{\"name\":" + Json(column.name) +
		    ",\"kind\":" + Json(column.kind) + "}";
	}
	return json + "]";
}

// A record as the page's data holds it: a cell for each of COLUMNS.
std::string DataRow(const Record &r, bool inventory)
{
	auto moment = [](const std::optional<Moment> &at, const std::string &otherwise) {
		if (!at)
			return otherwise;
		Day day = DayOfMoment(*at);
		return "[" + std::to_string(day) + "," + std::to_string(*at - MomentOf(day, 0, 0, 0)) + "]";
	};
	auto or_null = [](const std::optional<long> &n) { return n ? std::to_string(*n) : std::string("null"); };
	std::string row = "[" + Json(Escaped(r.machine));
	for (const std::string &field : {moment(r.first, "null"), moment(r.last, Json(r.state.word())),
		 std::to_string(r.starts), std::to_string(r.days), or_null(r.busiest),
		 r.busiest ? std::to_string(r.busiest_starts) : std::string("null"), or_null(r.quiet),
		 std::to_string(r.night), std::to_string(r.weekend)}) {
		row += ',';
		row += field;
	}
	if (inventory)
		row += r.unlisted ? ",true" : ",false";
	return row + "]";
}

// A machine's year as the page's data holds it: its days, and the steps
// of its own drawings, of its starts a day and in each hour of the week.
std::string DetailJson(const std::string &year, Day reference)
{
	std::vector<long> days;
	long week[7 * 24] = {};
	Day day = reference - YEAR;
	for (size_t at = 0; at < year.size();) {
		size_t dot = year.find('.', at), end = std::min(year.find(' ', at), year.size());
		long since = 0;
		for (size_t i = at; i < dot; i++)
			since = since * 10 + (year[i] - '0');
		day += since;
		days.push_back((long)(end - dot - 1));
		long *hours = week + WeekdayOf(day) * 24;
		for (size_t i = dot + 1; i < end; i++)
			hours[year[i] <= '9' ? year[i] - '0' : year[i] - 'a' + 10]++;
		at = end + 1;
	}
	return "{\"days\":" + Scale::Of(days).Json() +
	    ",\"hours\":" + Scale::Of(std::vector<long>(week, week + 7 * 24)).Json() + ",\"year\":" + Json(year) + "}";
}

// A row of the table as plain HTML, as the script writes it.
std::string PlainRow(const Record &r, bool inventory)
{
	auto cell = [](const std::string &text, bool number = false) {
		return std::string(number ? "<td class=\"number\">" : "<td>") + XmlName(text) + "</td>";
	};
	auto count = [&](long n) { return cell(std::to_string(n), true); };
	std::string machine = Escaped(r.machine);
	std::string row = "<tr data-machine=\"" + XmlName(machine) + "\">" + cell(machine) +
	    cell(MomentCell(r.first, r.first_weekday)) +
	    cell(r.last ? MomentCell(r.last, r.last_weekday) : r.state.word()) + count(r.starts) + count(r.days) +
	    cell(r.busiest ? DateText(*r.busiest) : "") + (r.busiest ? count(r.busiest_starts) : cell("", true)) +
	    (r.quiet ? count(*r.quiet) : cell("", true)) + count(r.night) + count(r.weekend);
	if (inventory)
		row += cell(r.unlisted ? "yes" : "");
	return row + "</tr>\n";
}

}  // namespace

bool WritePage(FILE *out, Logs &logs, const Window &window, Day reference, std::optional<long> quiet,
    const Inventory *inventory, const std::string &title, long most_bytes, size_t most_machines, size_t jobs)
{
	Gathering gathering(window, reference, (size_t)most_bytes);
	size_t left_out = 0;
	std::vector<Record> records =
	    Records(logs, window, reference, quiet, inventory, &gathering, most_machines, &left_out, jobs);
	gathering.settle();

	// Each tile counts the rows of one command on the same logs: the
	// quiet tiles those of --quiet, which holds the machines without a
	// start too.
	size_t never = 0, week = 0, month = 0, today = 0;
	for (const Record &r : records) {
		never += r.never();
		week += Kept(r, 7);
		month += Kept(r, 30);
		today += r.quiet && *r.quiet == 0;
	}
	std::string rows = quiet ? "startlog --quiet=" + std::to_string(*quiet) : std::string("startlog --machines");
	auto quiet_rows = [&](long days) {
		return "startlog --quiet=" + std::to_string(std::max(days, quiet.value_or(0)));
	};
	std::vector<std::string> unreadable;
	for (size_t i = 0; i < logs.inputs().size(); i++)
		if (logs.lost(i))
			unreadable.push_back(logs.inputs()[i].path);

	std::string page;
	page += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
		"<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
		"<meta name=\"color-scheme\" content=\"light dark\">\n"
		"<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; "
		"script-src 'unsafe-inline'; img-src data:\">\n"
		"<link rel=\"icon\" href=\"data:,\">\n<title>" +
	    XmlName(title) + "</title>\n<style>\n" + PAGE_CSS + "</style>\n</head>\n<body>\n<header><h1>" +
	    XmlName(title) + "</h1></header>\n<main>\n";
	auto fact = [&](const std::string &what, const std::string &value, const std::string &rows_of) {
		page += "<div title=\"" + XmlName(rows_of) + "\"><dt>" + XmlName(what) + "</dt><dd>" + XmlName(value) +
		    "</dd></div>\n";
	};
	page += "<dl id=\"summary\">\n";
	fact(records.size() == 1 ? "machine" : "machines", Thousands((long long)records.size()), "the rows of " + rows);
	fact("never started", Thousands((long long)never),
	    "the rows of " + rows + " whose state is never started or no log");
	fact("quiet 7 days or more", Thousands((long long)week), "the rows of " + quiet_rows(7));
	fact("quiet 30 days or more", Thousands((long long)month), "the rows of " + quiet_rows(30));
	fact("started on " + DateText(reference), Thousands((long long)today),
	    "the rows of " + rows + " with 0 days since the last start");
	auto [covered_first, covered_last] = gathering.covered();
	fact("days covered",
	    covered_first > covered_last ? "none" : DateText(covered_first) + " " + DASH + " " + DateText(covered_last),
	    "the first and the last day of the starts drawn");
	fact("logs that could not be read", Thousands((long long)unreadable.size()), "the logs named below");
	page += "</dl>\n<p id=\"counted\">Each figure counts the rows of a command on these logs: the machines "
		"and those never started (never started or no log), the rows of " +
	    rows + "; those quiet 7 and 30 days or more, of " + quiet_rows(7) + " and " + quiet_rows(30) +
	    ", which hold the machines never started and those whose logs could not be read too; those started on " +
	    DateText(reference) + ", of " + rows + " with 0 days since the last start.</p>\n";
	if (left_out > 0)
		page += "<p id=\"left-out\">" + Plural((long)left_out, "machine") + " left out: the page holds " +
		    Thousands((long long)most_machines) +
		    " at most (--max-machines), the folders without a log left out first, then those that started "
		    "last; every machine the inventory names is kept.</p>\n";
	if (!unreadable.empty()) {
		page += "<p id=\"unreadable\">Not read: ";
		for (size_t i = 0; i < unreadable.size() && i < PLAIN_ROWS; i++)
			page +=
			    (i > 0 ? ", " : "") + std::string("<code>") + XmlName(Escaped(unreadable[i])) + "</code>";
		if (unreadable.size() > PLAIN_ROWS)
			page += " and " + Thousands((long long)(unreadable.size() - PLAIN_ROWS)) + " more";
		page += ".</p>\n";
	}
	page += "<figure id=\"fleet\" tabindex=\"0\" hidden><figcaption></figcaption></figure>\n";

	bool listed = inventory != nullptr;
	page += "<h2>The " +
	    (records.size() == 1 ? std::string("machine") : Thousands((long long)records.size()) + " machines") +
	    ", the quietest first</h2>\n"
	    "<div id=\"tools\"><label>Machines whose names hold <input type=\"search\" id=\"search\" "
	    "autocomplete=\"off\"></label></div>\n"
	    "<div id=\"machines-box\">\n<table id=\"machines\">\n<thead><tr>";
	std::vector<const char *> headers = {"machine", "first start", "last start", "starts", "days", "busiest day",
	    "busiest starts", "days since last", "night starts", "weekend starts"};
	if (listed)
		headers.push_back("unlisted");
	for (const char *header : headers)
		page += std::string("<th aria-sort=\"none\"><button type=\"button\">") + header + "</button></th>";
	page += "</tr></thead>\n<tbody>\n";
	for (size_t i = 0; i < records.size() && i < PLAIN_ROWS; i++)
		page += PlainRow(records[i], listed);
	page += "</tbody>\n</table>\n</div>\n";
	if (records.size() > PLAIN_ROWS)
		page += "<p id=\"static-note\">The " + Thousands((long long)PLAIN_ROWS) + " quietest of " +
		    Thousands((long long)records.size()) + " machines; the page's script shows them all.</p>\n";
	page += "<div id=\"pager\"><button type=\"button\" data-page=\"previous\">Previous</button>"
		"<output></output><button type=\"button\" data-page=\"next\">Next</button></div>\n"
		"<p>Night starts are those from " +
	    std::string(NIGHT_TEXT) + ", weekend starts those on " + WEEKEND_TEXT +
	    ". A click on a machine shows its year; on a heading, sorts by it.</p>\n";

	// The data: every record, then each machine's year while the page
	// stays within its limit, in the table's first order.
	std::vector<long> fleet_days(gathering.fleet_days_, gathering.fleet_days_ + YEAR),
	    fleet_week(gathering.fleet_week_, gathering.fleet_week_ + 7 * 24);
	std::string data = "{\"reference\":" + std::to_string(reference) +
	    ",\"inventory\":" + (listed ? "true" : "false") + ",\"year_days\":" + std::to_string(YEAR) +
	    ",\"week_hours\":" + std::to_string(7 * 24) + ",\"columns\":" + ColumnsJson(listed) +
	    ",\"steps\":{\"days\":" + Scale::Of(fleet_days).Json() + ",\"week\":" + Scale::Of(fleet_week).Json() +
	    "},\"days\":[";
	auto numbers = [&](const long *counts, int n) {
		for (int i = 0; i < n; i++) {
			if (i > 0)
				data += ',';
			data += std::to_string(counts[i]);
		}
	};
	numbers(gathering.fleet_days_, YEAR);
	data += "],\"week\":[";
	numbers(gathering.fleet_week_, 7 * 24);
	data += "],\"rows\":[";
	// The rows and the years made by the workers, put together in order.
	auto made = [&](size_t n, const std::function<std::string(size_t)> &make) {
		std::vector<std::string> texts(n);
		Ranges(n, jobs, [&](size_t begin, size_t end) {
			for (size_t i = begin; i < end; i++)
				texts[i] = make(i);
		});
		return texts;
	};
	std::vector<std::string> rows_made = made(records.size(), [&](size_t i) { return DataRow(records[i], listed); });
	// The data's room kept at once: appended a piece at a time, ten
	// megabytes were copied and touched again and again.
	size_t data_bytes = data.size();
	for (const std::string &row : rows_made)
		data_bytes += row.size() + 2;
	data.reserve(data_bytes);
	for (size_t i = 0; i < records.size(); i++) {
		data += i > 0 ? ",\n" : "\n";
		data += rows_made[i];
	}
	rows_made = {};
	data += "],\"details\":[";
	std::string tail =
	    "]}\n</script>\n<script>\n" + std::string(PAGE_JS) + "</script>\n</main>\n</body>\n</html>\n";
	std::string head = "<script type=\"application/json\" id=\"data\">\n";
	// Room kept for the line that says whose years the page holds.
	const size_t SAID = 512;
	size_t used = page.size() + head.size() + data.size() + tail.size() + SAID;
	size_t room = (size_t)most_bytes - std::min((size_t)most_bytes, used), held = 0, known = 0;
	while (known < records.size() && gathering.year(records[known].id) != nullptr)
		known++;
	std::vector<std::string> years =
	    made(known, [&](size_t i) { return DetailJson(*gathering.year(records[i].id), reference); });
	size_t years_bytes = 0;
	for (const std::string &year : years)
		years_bytes += year.size() + 2;
	data.reserve(data.size() + std::min(room, years_bytes));
	for (; held < known; held++) {
		size_t entry = (held > 0 ? 2 : 1) + years[held].size();
		if (entry > room)
			break;
		room -= entry;
		data += held > 0 ? ",\n" : "\n";
		data += years[held];
	}
	if (held < records.size())
		page += "<p id=\"held\">This page holds " +
		    (held == 0 ? std::string("no machine's year of days") :
				 "the year of days of the " + Thousands((long long)held) +
				" quietest machines, the first in the table as written, and of no other") +
		    ": a page of " + Thousands((long long)records.size()) +
		    " machines' years would be too large to open. Their rows are all here; startlog --calendar "
		    "draws any machine's days.</p>\n";
	bool written = std::fwrite(page.data(), 1, page.size(), out) == page.size();
	for (const std::string *part : {&head, &data, &tail})
		written = written && std::fwrite(part->data(), 1, part->size(), out) == part->size();
	return written && !std::ferror(out);
}
