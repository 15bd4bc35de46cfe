// The report page.
#include "page.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "escape.h"
#include "number.h"
#include "page_assets.h"
#include "summary.h"
#include "svg.h"
#include "table.h"

namespace {

const int YEAR = 365;           // the days a machine's drawing shows
const size_t PLAIN_ROWS = 100;  // the rows written as HTML, for a reader without scripts
const char HOURS[] = "0123456789abcdefghijklmn";

// Text as a JSON string that may stand in a script element: no "<".
std::string Json(const std::string &text)
{
	std::string out;
	for (char c : JsonString(text))
		out += c == '<' ? "\\u003c" : std::string(1, c);
	return out;
}

// What the page draws, gathered as the records are read: the fleet's
// year and week, and each machine's starts of the year.
class Gathering : public RecordWatcher {
public:
	Gathering(const Window &window, Day reference) : window_(window), reference_(reference) {}

	void start(const Start &start) override
	{
		if (start.day > reference_ || !window_.holds(start.day))
			return;
		first_ = std::min(first_, start.day);
		last_ = std::max(last_, start.day);
		week_[start.weekday * 24 + start.hour]++;
		if (start.day > reference_ - YEAR)
			starts_.push_back({start.day, start.hour});
	}
	void made(const Record &record, bool kept) override
	{
		if (kept) {
			fleet_first_ = std::min(fleet_first_, first_);
			fleet_last_ = std::max(fleet_last_, last_);
			for (int i = 0; i < 7 * 24; i++)
				fleet_week_[i] += week_[i];
			std::sort(starts_.begin(), starts_.end());
			std::string days;
			Day before = reference_ - YEAR;
			for (size_t i = 0; i < starts_.size(); i++) {
				Day day = starts_[i].first;
				fleet_days_[day - (reference_ - YEAR + 1)]++;
				if (i == 0 || day != starts_[i - 1].first) {
					if (!days.empty())
						days += ' ';
					days += std::to_string(day - before);
					days += '.';
					before = day;
				}
				days += HOURS[starts_[i].second];
			}
			if (details_.size() <= record.id)
				details_.resize(record.id + 1);
			details_[record.id] = std::move(days);
		}
		first_ = LONG_MAX;
		last_ = LONG_MIN;
		std::fill(std::begin(week_), std::end(week_), 0);
		starts_.clear();
	}

	std::vector<std::string> details_;  // by record id: "DAYS.HOURS" a day, days since the one before
	long fleet_days_[YEAR] = {};        // the fleet's starts a day of the year to the reference day
	long fleet_week_[7 * 24] = {};      // its starts by weekday from Sunday and hour
	Day fleet_first_ = LONG_MAX, fleet_last_ = LONG_MIN;

private:
	const Window &window_;
	Day reference_;
	Day first_ = LONG_MAX, last_ = LONG_MIN;
	long week_[7 * 24] = {};
	std::vector<std::pair<Day, int>> starts_;
};

std::string MomentCell(const std::optional<Moment> &at, int weekday)
{
	if (!at)
		return "";
	char text[MOMENT_TEXT];
	MomentText(*at, ' ', text);
	return DayName(weekday) + " " + text;
}

// A record as the page's data holds it.
std::string DataRow(const Record &r)
{
	auto day_and_time = [](const std::optional<Moment> &at) {
		if (!at)
			return std::string("null,0");
		Day day = DayOfMoment(*at);
		return std::to_string(day) + "," + std::to_string(*at - MomentOf(day, 0, 0, 0));
	};
	std::string row = "[";
	row += Json(Escaped(r.machine));
	for (const std::string &field : {day_and_time(r.first), day_and_time(r.last), std::to_string(r.starts),
		 std::to_string(r.days), r.busiest ? std::to_string(*r.busiest) : std::string("null"),
		 std::to_string(r.busiest_starts), std::to_string(r.night), std::to_string(r.weekend),
		 std::to_string((r.no_log ? 1 : 0) | (r.unlisted ? 2 : 0))}) {
		row += ',';
		row += field;
	}
	return row + "]";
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
	    cell(r.last      ? MomentCell(r.last, r.last_weekday) :
		    r.no_log ? "no log" :
			       "never") +
	    count(r.starts) + count(r.days) + cell(r.busiest ? DateText(*r.busiest) : "") +
	    (r.busiest ? count(r.busiest_starts) : cell("", true)) + (r.quiet ? count(*r.quiet) : cell("", true)) +
	    count(r.night) + count(r.weekend);
	if (inventory)
		row += cell(r.unlisted ? "yes" : "");
	return row + "</tr>\n";
}

}  // namespace

bool WritePage(FILE *out, Logs &logs, const Window &window, Day reference, std::optional<long> quiet,
    const Inventory *inventory, const std::string &title, long most_bytes)
{
	Gathering gathering(window, reference);
	std::vector<Record> records = Records(logs, window, reference, quiet, inventory, &gathering);

	size_t never = 0, week = 0, month = 0, today = 0;
	for (const Record &r : records) {
		never += r.never();
		week += r.quiet && *r.quiet >= 7;
		month += r.quiet && *r.quiet >= 30;
		today += r.quiet && *r.quiet == 0;
	}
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
	    XmlName(title) + "</title>\n<style>\n" + PAGE_CSS + "</style>\n</head>\n<body>\n<h1>" + XmlName(title) +
	    "</h1>\n";
	auto fact = [&](const std::string &what, const std::string &value) {
		page += "<div><dt>" + XmlName(what) + "</dt><dd>" + XmlName(value) + "</dd></div>\n";
	};
	page += "<dl id=\"summary\">\n";
	fact(records.size() == 1 ? "machine" : "machines", Thousands((long long)records.size()));
	fact("never started", Thousands((long long)never));
	fact("quiet 7 days or more", Thousands((long long)week));
	fact("quiet 30 days or more", Thousands((long long)month));
	fact("started on " + DateText(reference), Thousands((long long)today));
	fact("days covered",
	    gathering.fleet_first_ > gathering.fleet_last_ ?
		"none" :
		DateText(gathering.fleet_first_) + " " + DASH + " " + DateText(gathering.fleet_last_));
	fact("logs that could not be read", Thousands((long long)unreadable.size()));
	page += "</dl>\n";
	if (!unreadable.empty()) {
		page += "<p id=\"unreadable\">Not read: ";
		for (size_t i = 0; i < unreadable.size() && i < PLAIN_ROWS; i++)
			page +=
			    (i > 0 ? ", " : "") + std::string("<code>") + XmlName(Escaped(unreadable[i])) + "</code>";
		if (unreadable.size() > PLAIN_ROWS)
			page += " and " + Thousands((long long)(unreadable.size() - PLAIN_ROWS)) + " more";
		page += ".</p>\n";
	}
	page += "<figure id=\"fleet\" hidden><figcaption></figcaption></figure>\n";

	bool listed = inventory != nullptr;
	page += "<h2>The " +
	    (records.size() == 1 ? std::string("machine") : Thousands((long long)records.size()) + " machines") +
	    ", the quietest first</h2>\n"
	    "<div id=\"tools\"><label>Machines whose names hold <input type=\"search\" id=\"search\" "
	    "autocomplete=\"off\"></label></div>\n"
	    "<table id=\"machines\">\n<thead><tr>";
	std::vector<const char *> headers = {"machine", "first start", "last start", "starts", "days", "busiest day",
	    "busiest starts", "days since last", "night starts", "weekend starts"};
	if (listed)
		headers.push_back("unlisted");
	for (const char *header : headers)
		page += std::string("<th aria-sort=\"none\"><button type=\"button\">") + header + "</button></th>";
	page += "</tr></thead>\n<tbody>\n";
	for (size_t i = 0; i < records.size() && i < PLAIN_ROWS; i++)
		page += PlainRow(records[i], listed);
	page += "</tbody>\n</table>\n";
	if (records.size() > PLAIN_ROWS)
		page += "<p id=\"static-note\">The " + Thousands((long long)PLAIN_ROWS) + " quietest of " +
		    Thousands((long long)records.size()) + " machines; the page's script shows them all.</p>\n";
	page += "<div id=\"pager\"><button type=\"button\" data-page=\"previous\">Previous</button>"
		"<output></output><button type=\"button\" data-page=\"next\">Next</button></div>\n"
		"<p>Night starts are those from 22:00 to 06:00, weekend starts those on Saturday and Sunday. "
		"A click on a machine shows its year; on a heading, sorts by it.</p>\n";

	// The data: every record, then each machine's year while the page
	// stays within its limit, in the table's first order.
	std::string data = "{\"reference\":" + std::to_string(reference) +
	    ",\"inventory\":" + (listed ? "true" : "false") + ",\"days\":[";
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
	for (size_t i = 0; i < records.size(); i++) {
		data += i > 0 ? ",\n" : "\n";
		data += DataRow(records[i]);
	}
	data += "],\"details\":[";
	std::string tail = "]}\n</script>\n<script>\n" + std::string(PAGE_JS) + "</script>\n</body>\n</html>\n";
	std::string head = "<script type=\"application/json\" id=\"data\">\n";
	// Room kept for the line that says whose years the page holds.
	const size_t SAID = 512;
	size_t used = page.size() + head.size() + data.size() + tail.size() + SAID;
	size_t room = (size_t)most_bytes - std::min((size_t)most_bytes, used), held = 0;
	for (; held < records.size(); held++) {
		const std::string &days = gathering.details_[records[held].id];
		std::string entry = (held > 0 ? ",\n" : "\n") + Json(days);
		if (entry.size() > room)
			break;
		room -= entry.size();
		data += entry;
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
