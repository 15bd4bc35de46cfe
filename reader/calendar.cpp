// The calendar heat map, drawn as the contribution calendars people know:
// a column per week, Sunday at the top, a square per day from the first
// start to the last, days without a start too.
#include "calendar.h"

#include <algorithm>
#include <cstdio>

#include "log.h"
#include "output.h"

namespace {

const int CELL = 11, STEP = 14;			// a square, and the distance to the next
const int LEFT = 34, TOP = 40;			// room for weekday and month labels
const int LEGEND = 30;				// room below the squares
const char *const SHADES[] = {"#ebedf0", "#9be9a8", "#40c463", "#30a14e", "#216e39"};

int Shade(int starts, int most)
{
	if (starts == 0)
		return 0;
	return std::min(4, 1 + (starts - 1) * 4 / std::max(1, most));
}

}  // namespace

int Panel::width() const
{
	if (empty())
		return 200;
	long sunday = first - DayOfWeek(first);
	return std::max(200, LEFT + (int)((last - sunday) / 7 + 1) * STEP + 10);
}

int Panel::height() const
{
	return empty() ? 50 : TOP + 7 * STEP + LEGEND + 20;
}

void CalendarBegin(FILE *out, int width, int height)
{
	height = std::max(height, 20);
	std::fprintf(out,
	    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
	    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\">\n"
	    "<title>Starts of the computer, a square a day</title>\n"
	    "<style>text { font: 11px sans-serif; fill: #24292f; } .machine { font-weight: bold; font-size: 13px; }</style>\n"
	    "<rect width=\"100%%\" height=\"100%%\" fill=\"white\"/>\n",
	    width, height, width, height);
}

void CalendarEnd(FILE *out)
{
	std::fputs("</svg>\n", out);
}

void CalendarPanel(FILE *out, int y, const Panel &panel, const std::map<long, int> &days)
{
	std::string name = XmlName(panel.machine);
	std::fprintf(out, "<g data-machine=\"%s\" transform=\"translate(0,%d)\">\n", name.c_str(), y);
	std::fprintf(out, "<text x=\"0\" y=\"14\" class=\"machine\">%s</text>\n", name.c_str());
	if (panel.empty()) {
		std::fputs("<text x=\"0\" y=\"34\">no starts</text>\n</g>\n", out);
		return;
	}
	long sunday = panel.first - DayOfWeek(panel.first);
	for (int row : {1, 3, 5})
		std::fprintf(out, "<text x=\"0\" y=\"%d\" class=\"label\">%s</text>\n", TOP + row * STEP + 9,
		    DayName(row).c_str());
	int last_month = -1;
	for (long day = panel.first; day <= panel.last; day++) {
		int yy, mm, dd;
		CivilFromDays(day, yy, mm, dd);
		auto found = days.find(day);
		int starts = found == days.end() ? 0 : found->second;
		int column = (int)((day - sunday) / 7);
		int x = LEFT + column * STEP, top = TOP + DayOfWeek(day) * STEP;
		// A month's name over the first week that starts in it; the
		// first month's too, when the next is not right behind.
		if (mm != last_month && ((DayOfWeek(day) == 0 && dd <= 7) || (day == panel.first && dd <= 14))) {
			std::fprintf(out, "<text x=\"%d\" y=\"%d\" class=\"label\">%s", x, TOP - 6, MonthName(mm).c_str());
			if (mm == 1 || last_month < 0)
				std::fprintf(out, " %d", yy);
			std::fputs("</text>\n", out);
			last_month = mm;
		}
		std::fprintf(out, "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" rx=\"2\" fill=\"%s\" "
				  "data-date=\"%04d-%02d-%02d\" data-starts=\"%d\"><title>%04d-%02d-%02d: %d start%s</title></rect>\n",
		    x, top, CELL, CELL, SHADES[Shade(starts, panel.most)], yy, mm, dd, starts, yy, mm, dd, starts,
		    starts == 1 ? "" : "s");
	}
	int legend = TOP + 7 * STEP + 14;
	std::fprintf(out, "<text x=\"%d\" y=\"%d\" class=\"label\">Less</text>\n", LEFT, legend + 9);
	for (int shade = 0; shade < 5; shade++)
		std::fprintf(out, "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" rx=\"2\" fill=\"%s\"/>\n",
		    LEFT + 32 + shade * STEP, legend, CELL, CELL, SHADES[shade]);
	std::fprintf(out, "<text x=\"%d\" y=\"%d\" class=\"label\">More (%d a day at most)</text>\n",
	    LEFT + 32 + 5 * STEP + 4, legend + 9, panel.most);
	std::fputs("</g>\n", out);
}
