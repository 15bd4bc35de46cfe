// The calendar heat map, drawn as the contribution calendars people know:
// a column per week, Sunday at the top, a square per day from the first
// start to the last, days without a start too.
#include "calendar.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "log.h"

namespace {

const int CELL = 11, STEP = 14;			// a square, and the distance to the next
const int LEFT = 34, TOP = 40;			// room for weekday and month labels
const int LEGEND = 30;				// room below the squares
const char *const SHADES[] = {"#ebedf0", "#9be9a8", "#40c463", "#30a14e", "#216e39"};

// Days since 1970-01-01 of a civil date, and back (the proleptic
// Gregorian calendar).
long DaysFromCivil(long y, int m, int d)
{
	y -= m <= 2;
	long era = (y >= 0 ? y : y - 399) / 400;
	long yoe = y - era * 400;
	long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
	long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
	return era * 146097 + doe - 719468;
}

void CivilFromDays(long z, int &y, int &m, int &d)
{
	z += 719468;
	long era = (z >= 0 ? z : z - 146096) / 146097;
	long doe = z - era * 146097;
	long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
	long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
	long mp = (5 * doy + 2) / 153;
	d = (int)(doy - (153 * mp + 2) / 5 + 1);
	m = (int)(mp < 10 ? mp + 3 : mp - 9);
	y = (int)(yoe + era * 400 + (m <= 2));
}

int Weekday(long days)	// 0 Sunday
{
	return (int)((days % 7 + 11) % 7);
}

long FromKey(long key)
{
	return DaysFromCivil(key / 10000, (int)(key / 100 % 100), (int)(key % 100));
}

std::string Escape(const std::string &text)
{
	std::string out;
	for (char c : text) {
		switch (c) {
		case '&': out += "&amp;"; break;
		case '<': out += "&lt;"; break;
		case '>': out += "&gt;"; break;
		case '"': out += "&quot;"; break;
		default: out += c;
		}
	}
	return out;
}

std::string Format(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char *format, ...)
{
	char text[512];
	va_list args;
	va_start(args, format);
	std::vsnprintf(text, sizeof text, format, args);
	va_end(args);
	return text;
}

int Shade(int starts, int most)
{
	if (starts == 0)
		return 0;
	return std::min(4, 1 + (starts - 1) * 4 / std::max(1, most));
}

}  // namespace

std::string CalendarSvg(const std::vector<MachineDays> &machines)
{
	std::string body;
	int width = 200, y = 0;
	for (const MachineDays &machine : machines) {
		body += Format("<g data-machine=\"%s\" transform=\"translate(0,%d)\">\n", Escape(machine.machine).c_str(), y);
		body += Format("<text x=\"0\" y=\"14\" class=\"machine\">%s</text>\n", Escape(machine.machine).c_str());
		if (machine.starts.empty()) {
			body += "<text x=\"0\" y=\"34\">no starts</text>\n</g>\n";
			y += 50;
			continue;
		}
		long first = FromKey(machine.starts.begin()->first);
		long last = FromKey(machine.starts.rbegin()->first);
		long sunday = first - Weekday(first);
		int most = 0;
		for (const auto &day : machine.starts)
			most = std::max(most, day.second);
		for (int row : {1, 3, 5})
			body += Format("<text x=\"0\" y=\"%d\" class=\"label\">%s</text>\n", TOP + row * STEP + 9,
			    DayName(row).c_str());
		int last_month = -1;
		for (long day = first; day <= last; day++) {
			int yy, mm, dd;
			CivilFromDays(day, yy, mm, dd);
			long key = (long)yy * 10000 + mm * 100 + dd;
			auto found = machine.starts.find(key);
			int starts = found == machine.starts.end() ? 0 : found->second;
			int column = (int)((day - sunday) / 7);
			int x = LEFT + column * STEP, top = TOP + Weekday(day) * STEP;
			// A month's name over the first week that starts in it; the
			// first month's too, when the next is not right behind.
			if (mm != last_month && ((Weekday(day) == 0 && dd <= 7) || (day == first && dd <= 14))) {
				body += Format("<text x=\"%d\" y=\"%d\" class=\"label\">%s%s</text>\n", x, TOP - 6,
				    MonthName(mm).c_str(), mm == 1 || last_month < 0 ? Format(" %d", yy).c_str() : "");
				last_month = mm;
			}
			body += Format("<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" rx=\"2\" fill=\"%s\" "
				       "data-date=\"%04d-%02d-%02d\" data-starts=\"%d\"><title>%04d-%02d-%02d: %d start%s</title></rect>\n",
			    x, top, CELL, CELL, SHADES[Shade(starts, most)], yy, mm, dd, starts, yy, mm, dd, starts,
			    starts == 1 ? "" : "s");
			width = std::max(width, x + STEP + 10);
		}
		int legend = TOP + 7 * STEP + 14;
		body += Format("<text x=\"%d\" y=\"%d\" class=\"label\">Less</text>\n", LEFT, legend + 9);
		for (int shade = 0; shade < 5; shade++)
			body += Format("<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" rx=\"2\" fill=\"%s\"/>\n",
			    LEFT + 32 + shade * STEP, legend, CELL, CELL, SHADES[shade]);
		body += Format("<text x=\"%d\" y=\"%d\" class=\"label\">More (%d a day at most)</text>\n",
		    LEFT + 32 + 5 * STEP + 4, legend + 9, most);
		body += "</g>\n";
		y += TOP + 7 * STEP + LEGEND + 20;
	}
	return Format("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
		      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\">\n",
	           width, std::max(y, 20), width, std::max(y, 20)) +
	    "<title>Starts of the computer, a square a day</title>\n"
	    "<style>text { font: 11px sans-serif; fill: #24292f; } .machine { font-weight: bold; font-size: 13px; }</style>\n"
	    "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n" +
	    body + "</svg>\n";
}
