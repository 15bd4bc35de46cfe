// The pictures, laid out from the widths of their text in the font they
// ask for first, so that no label runs into another or off the edge.
#include "calendar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "log.h"
#include "output.h"

namespace {

const int MARGIN = 10;
const int LINE = 18;				// a line of text
const int FONT = 11, BOLD = 12;			// sizes of text, and of names and headings
const int CELL = 11, STEP = 14;			// a day's square, and the distance to the next
const int HOUR_CELL = 13, HOUR_STEP = 16;	// an hour's square
const int ROW_GAP = 10, BLOCK_GAP = 16;
const int ROW = LINE + 7 * STEP + ROW_GAP;	// a machine's weeks, its caption above
const int HOUR_ROW = LINE + 14 + 7 * HOUR_STEP + ROW_GAP;
const char DASH[] = "\u2013", EM_DASH[] = "\u2014";

// Advance widths of DejaVu Sans and DejaVu Sans Bold from ' ' to '~', in
// 2048ths of an em.  Beyond ASCII a character counts as a little over an em.
const short REGULAR[95] = {651, 821, 942, 1716, 1303, 1946, 1597, 563, 799, 799, 1024, 1716, 651, 739, 651, 690,
    1303, 1303, 1303, 1303, 1303, 1303, 1303, 1303, 1303, 1303, 690, 690, 1716, 1716, 1716, 1087, 2048, 1401, 1405,
    1430, 1577, 1294, 1178, 1587, 1540, 604, 604, 1343, 1141, 1767, 1532, 1612, 1235, 1612, 1423, 1300, 1251, 1499,
    1401, 2025, 1403, 1251, 1403, 799, 690, 799, 1716, 1024, 1024, 1255, 1300, 1126, 1300, 1260, 721, 1300, 1298,
    569, 569, 1186, 569, 1995, 1298, 1253, 1300, 1300, 842, 1067, 803, 1298, 1212, 1675, 1212, 1212, 1075, 1303,
    690, 1303, 1716};
const short HEAVY[95] = {713, 934, 1067, 1716, 1425, 2052, 1786, 627, 936, 936, 1071, 1716, 778, 850, 778, 748,
    1425, 1425, 1425, 1425, 1425, 1425, 1425, 1425, 1425, 1425, 819, 819, 1716, 1716, 1716, 1188, 2048, 1585, 1561,
    1503, 1700, 1399, 1399, 1681, 1714, 762, 762, 1587, 1305, 2038, 1714, 1741, 1501, 1741, 1577, 1475, 1397, 1663,
    1585, 2259, 1579, 1483, 1485, 936, 748, 936, 1716, 1024, 1024, 1382, 1466, 1214, 1466, 1389, 891, 1466, 1458,
    702, 702, 1362, 702, 2134, 1458, 1407, 1466, 1466, 1010, 1219, 979, 1458, 1335, 1892, 1321, 1335, 1192, 1458,
    748, 1458, 1716};
const int OTHER = 2300;

// The width of text as drawn, control characters dropped as XmlName drops
// them.
double Width(const std::string &text, bool bold = false)
{
	long units = 0;
	for (unsigned char c : text)
		if (c >= 32 && c < 127)
			units += (bold ? HEAVY : REGULAR)[c - 32];
		else if (c >= 0xC0)
			units += OTHER;
	return units * (bold ? BOLD : FONT) / 2048.0;
}

int Ceil(double x)
{
	return (int)std::ceil(x);
}

int Row(long day)	// Monday 0 .. Sunday 6
{
	return (DayOfWeek(day) + 6) % 7;
}

long Monday(long day)
{
	return day - Row(day);
}

int YearOf(long day)
{
	int year, month, date;
	CivilFromDays(day, year, month, date);
	return year;
}

// "Mar 12", or "Mar 12 2026" where the year is not plain.
std::string Short(long day, bool year)
{
	int yy, mm, dd;
	CivilFromDays(day, yy, mm, dd);
	std::string text = MonthName(mm) + " " + std::to_string(dd);
	return year ? text + " " + std::to_string(yy) : text;
}

std::string Count(long count, const char *thing)
{
	return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
}

// "Jan 2 – Dec 23", with the years where asked.
std::string Span(long first, long last, bool year = true)
{
	return first == last ? Short(first, year) : Short(first, year) + " " + DASH + " " + Short(last, year);
}

std::string Hour(int hour, int minute)
{
	char text[16];
	std::snprintf(text, sizeof text, "%02d:%02d", hour, minute);
	return text;
}

// The widest a date of Short can be drawn.
double DateWidth()
{
	double widest = 0;
	for (int month = 1; month <= 12; month++)
		widest = std::max(widest, Width(MonthName(month)));
	return widest + Width(" 00 0000");
}

// The SVG's opening: a picture that scales to its container, the light
// and dark palettes (steps that stay apart in grey, an empty square
// outlined, days without a log hatched), and a transparent background.
void Head(FILE *out, int width, int height, const std::string &title)
{
	std::fprintf(out,
	    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
	    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 %d %d\">\n"
	    "<title>%s</title>\n"
	    "<style>\n"
	    "text { font-family: 'DejaVu Sans', Verdana, sans-serif; font-size: %dpx; fill: #24292f; }\n"
	    ".name, .heading { font-weight: bold; font-size: %dpx; }\n"
	    ".s0 { fill: #ffffff; fill-opacity: 0; stroke: #8c959f; stroke-width: 1; }\n"
	    ".s1 { fill: #a1dab4; } .s2 { fill: #41b6c4; } .s3 { fill: #2c7fb8; } .s4 { fill: #253494; }\n"
	    ".none { fill: url(#no-log); } .hatch { fill: #aeb5bd; }\n"
	    ".band { fill: #8c959f; fill-opacity: 0.15; }\n"
	    ".month { fill: none; stroke: #57606a; stroke-width: 1; }\n"
	    "@media (prefers-color-scheme: dark) {\n"
	    "  text { fill: #e6edf3; }\n"
	    "  .s0 { stroke: #6e7681; }\n"
	    "  .s1 { fill: #1e3a5f; } .s2 { fill: #2c7fb8; } .s3 { fill: #41b6c4; } .s4 { fill: #c7e9b4; }\n"
	    "  .hatch { fill: #545d68; } .band { fill: #c9d1d9; fill-opacity: 0.1; } .month { stroke: #8b949e; }\n"
	    "}\n"
	    "</style>\n"
	    "<defs><pattern id=\"no-log\" width=\"4\" height=\"4\" patternUnits=\"userSpaceOnUse\" "
	    "patternTransform=\"rotate(45)\"><rect class=\"hatch\" width=\"1.5\" height=\"4\"/></pattern></defs>\n",
	    width, height, XmlName(title).c_str(), FONT, BOLD);
}

// Each text carries an id, so one can be rendered alone and measured.
void Text(Svg &svg, double x, int y, const char *kind, const std::string &text)
{
	std::fprintf(svg.file, "<text id=\"t%d\" x=\"%g\" y=\"%d\"%s%s%s>%s</text>\n", ++svg.texts, x, y,
	    kind != nullptr ? " class=\"" : "", kind != nullptr ? kind : "", kind != nullptr ? "\"" : "",
	    XmlName(text).c_str());
}

// A name in bold and its totals beside it, on the caption line from top.
void Caption(Svg &svg, int top, const std::string &name, const std::string &totals)
{
	Text(svg, MARGIN, top + 13, "name", name);
	Text(svg, MARGIN + Width(name, true) + 8, top + 13, "totals", totals);
}

double CaptionWidth(const std::string &name, const std::string &totals)
{
	return Width(name, true) + 8 + Width(totals);
}

// The range of counts a step is drawn for, as the legend prints it.
std::string Range(const Scale &scale, int step)
{
	long low = scale.least[step - 1];
	if (step == 4 && scale.most == LONG_MAX)
		return std::to_string(low) + "+";
	long high = step < 4 ? scale.least[step] - 1 : scale.most;
	high = std::min(high, scale.most);
	return low == high ? std::to_string(low) : std::to_string(low) + DASH + std::to_string(high);
}

// A legend on the line from y: its label, then a square and its range for
// each step the counts reach, "no log" first when asked.  Without svg it
// only measures; either way it gives the width.
double Legend(Svg *svg, int y, const std::string &label, const Scale &scale, const char *unit, bool no_log)
{
	double x = MARGIN;
	if (svg != nullptr)
		Text(*svg, x, y + 11, nullptr, label);
	x += Width(label) + 8;
	auto entry = [&](const char *kind, const std::string &range, const std::string &tip) {
		if (svg != nullptr) {
			std::fprintf(svg->file, "<rect x=\"%g\" y=\"%d\" width=\"%d\" height=\"%d\" rx=\"2\" class=\"%s\">"
					  "<title>%s</title></rect>\n",
			    x, y + 2, CELL, CELL, kind, XmlName(tip).c_str());
			Text(*svg, x + CELL + 4, y + 11, nullptr, range);
		}
		x += CELL + 4 + Width(range) + 12;
	};
	if (no_log)
		entry("none", "no log", "no log: before the machine's first start or after its last");
	entry("s0", "0", std::string("0 ") + unit);
	for (int step = 1; step <= 4; step++) {
		if (scale.least[step - 1] > scale.most)
			break;
		std::string range = Range(scale, step);
		entry(("s" + std::to_string(step)).c_str(), range, range + " " + unit);
	}
	return x - 12 + MARGIN;
}

// The machines' names together, for a heading.
std::string Who(const std::vector<Machine> &machines)
{
	return machines.size() == 1 ? machines[0].name : std::to_string(machines.size()) + " machines";
}

}  // namespace

Scale Scale::Fixed()
{
	return Scale{{1, 2, 3, 5}};
}

Scale Scale::Upto(long most)
{
	Scale scale{{1, 2, 3, 4}, std::max(1L, most)};
	for (int step = 1; step < 4; step++)
		scale.least[step] = std::max(scale.least[step - 1] + 1, std::lround(std::pow((double)scale.most, step / 4.0)));
	return scale;
}

int Scale::step(long count) const
{
	int step = 0;
	while (step < 4 && count >= least[step])
		step++;
	return step;
}

// The calendar.

Calendar::Calendar(FILE *out, long first, long last, const std::vector<Machine> &machines)
    : svg_{out}, first_(first), last_(last), machines_(machines), fleet_(machines.size() > 1),
      scale_(Scale::Fixed()), fleet_scale_(Scale::Upto((long)machines.size()))
{
	gutter_ = Width("0000", true);
	for (int weekday : {1, 3, 5})
		gutter_ = std::max(gutter_, Width(DayName(weekday)));
	gutter_ = Ceil(gutter_) + 8;
	int top = MARGIN + 3 * LINE + (fleet_ ? LINE : 0);
	size_t rows = machines.size() + fleet_;
	auto block = [&](long from, long to, long monday, long end) {
		blocks_.push_back({from, to, monday, (int)((Monday(end) - monday) / 7 + 1), top});
		top += LINE + (int)rows * ROW + BLOCK_GAP;
	};
	if (first <= last && last - first + 1 <= 366)
		block(first, last, Monday(first), last);
	else if (first <= last)
		for (int year = YearOf(first); year <= YearOf(last); year++) {
			long january = DaysFromCivil(year, 1, 1), december = DaysFromCivil(year, 12, 31);
			block(std::max(first, january), std::min(last, december), Monday(january), december);
		}
	height_ = blocks_.empty() ? MARGIN + LINE + MARGIN : top - BLOCK_GAP + MARGIN;

	double width = Width(Heading(), true);
	width = std::max(width, Legend(nullptr, 0, "Starts a day:", scale_, "starts a day", true));
	if (fleet_)
		width = std::max(width, Legend(nullptr, 0, "Machines started:", fleet_scale_, "machines started", false));
	width = std::max(width, CaptionWidth("Fleet", FleetTotals()));
	// A machine's totals at their widest: every date as wide as one can be.
	for (const Machine &machine : machines) {
		std::string bound = Count(machine.starts, "start") + " on 366 days,  " + DASH + " , busiest  (" +
		    std::to_string(machine.starts) + ")";
		width = std::max(width, CaptionWidth(machine.name, bound) + 3 * DateWidth());
	}
	for (Block &block : blocks_) {
		width = std::max(width, gutter_ + block.columns * STEP);
		for (const Label &label : Labels(block))
			width = std::max(width, label.x - MARGIN + Width(label.text));
	}
	width_ = Ceil(width) + 2 * MARGIN;
}

std::string Calendar::Heading() const
{
	if (blocks_.empty())
		return "No starts to draw";
	return "Starts of " + Who(machines_) + ", " + Span(first_, last_);
}

std::string Calendar::FleetTotals() const
{
	return "machines started each day, of " + std::to_string(machines_.size());
}

// The months' names over a block, each over the first week that begins in
// it; of two that would touch, the one with more days in the block.
std::vector<Calendar::Label> Calendar::Labels(const Block &block) const
{
	std::vector<Label> labels;
	std::vector<long> days;
	bool one_block = blocks_.size() == 1;
	for (long day = block.first; day <= block.last;) {
		int year, month, date;
		CivilFromDays(day, year, month, date);
		long next = DaysFromCivil(year, month, DaysInMonth(year, month)) + 1;
		long column = (day - block.monday) / 7;
		if (date == 1 && Row(day) > 3 && day + 7 <= block.last)
			column++;
		std::string text = MonthName(month);
		if (one_block && month == 1 && year != YearOf(block.first))
			text += " " + std::to_string(year);
		Label label{Left() + (double)column * STEP, text};
		long in_block = std::min(next - 1, block.last) - day + 1;
		if (!labels.empty() && label.x < labels.back().x + Width(labels.back().text) + 6) {
			if (in_block > days.back()) {
				labels.back() = label;
				days.back() = in_block;
			}
		} else {
			labels.push_back(label);
			days.push_back(in_block);
		}
		day = next;
	}
	return labels;
}

double Calendar::Left() const
{
	return MARGIN + gutter_;
}

void Calendar::Begin()
{
	Head(svg_.file, width_, height_, Heading());
	Text(svg_, MARGIN, MARGIN + 12, "heading", Heading());
	if (blocks_.empty())
		return;
	Legend(&svg_, MARGIN + LINE, "Starts a day:", scale_, "starts a day", true);
	if (fleet_)
		Legend(&svg_, MARGIN + 2 * LINE, "Machines started:", fleet_scale_, "machines started", false);
	for (const Block &block : blocks_) {
		Text(svg_, MARGIN, block.top + 13, "name", std::to_string(YearOf(block.first)));
		for (const Label &label : Labels(block))
			Text(svg_, label.x, block.top + 13, nullptr, label.text);
	}
}

int Calendar::RowTop(const Block &block, size_t row) const
{
	return block.top + LINE + (int)row * ROW;
}

// A day's square in a row: its x, and its y in y.
double Calendar::Cell(const Block &block, size_t row, long day, int &y) const
{
	y = RowTop(block, row) + LINE + Row(day) * STEP;
	return Left() + (double)((day - block.monday) / 7) * STEP;
}

// Behind a row's squares: a band behind Saturdays and Sundays and a line
// where each month begins; beside them the weekdays.
void Calendar::Cues(const Block &block, size_t row)
{
	int top = RowTop(block, row) + LINE;
	int y;
	// The band runs under the weeks with a Saturday or Sunday in the block.
	long weekend = block.first, end = block.last;
	while (weekend <= block.last && Row(weekend) < 5)
		weekend++;
	while (end >= block.first && Row(end) < 5)
		end--;
	if (weekend <= end) {
		double from = Cell(block, row, weekend, y), to = Cell(block, row, end, y) + STEP;
		std::fprintf(svg_.file, "<rect x=\"%g\" y=\"%g\" width=\"%g\" height=\"%d\" class=\"band\"/>\n",
		    from - 1.5, top + 5 * STEP - 1.5, to - from, 2 * STEP);
	}
	for (long day = block.first + 1; day <= block.last; day++) {
		int year, month, date;
		CivilFromDays(day, year, month, date);
		if (date != 1)
			continue;
		double x = Cell(block, row, day, y) - 1.5;
		double edge = y - 1.5, bottom = top + 7 * STEP - 1.5;
		if (Row(day) == 0)
			std::fprintf(svg_.file, "<path d=\"M%g %gV%g\" class=\"month\"/>\n", x, edge, bottom);
		else
			std::fprintf(svg_.file, "<path d=\"M%g %gV%gH%gV%g\" class=\"month\"/>\n", x + STEP, top - 1.5, edge, x,
			    bottom);
	}
	for (int weekday : {1, 3, 5})
		Text(svg_, MARGIN, top + (weekday - 1) * STEP + 9, nullptr, DayName(weekday));
}

void Calendar::Fleet(const std::vector<int> &machines)
{
	if (!fleet_)
		return;
	std::fprintf(svg_.file, "<g data-fleet=\"%zu\">\n", machines_.size());
	for (const Block &block : blocks_) {
		Caption(svg_, RowTop(block, 0), "Fleet", FleetTotals());
		Cues(block, 0);
		for (long day = block.first; day <= block.last; day++) {
			int y, started = machines[day - first_];
			double x = Cell(block, 0, day, y);
			std::string date = DateText(day);
			std::fprintf(svg_.file, "<rect x=\"%g\" y=\"%d\" width=\"%d\" height=\"%d\" rx=\"2\" class=\"s%d\" "
					   "data-date=\"%s\" data-machines=\"%d\"><title>Fleet, %s %s: %d of %zu machines started</title></rect>\n",
			    x, y, CELL, CELL, fleet_scale_.step(started), date.c_str(), started,
			    DayName(DayOfWeek(day)).c_str(), date.c_str(), started, machines_.size());
		}
	}
	std::fputs("</g>\n", svg_.file);
}

void Calendar::Draw(size_t index, const std::vector<Day> &days)
{
	const Machine &machine = machines_[index];
	size_t row = index + fleet_;
	std::string name = XmlName(machine.name);
	std::fprintf(svg_.file, "<g data-machine=\"%s\">\n", name.c_str());
	for (const Block &block : blocks_) {
		long starts = 0, started = 0, first = 0, last = 0, busiest = 0, most = 0;
		for (long day = block.first; day <= block.last; day++) {
			long count = days[day - first_].starts;
			if (count == 0)
				continue;
			if (started++ == 0)
				first = day;
			last = day;
			starts += count;
			if (count > most) {
				most = count;
				busiest = day;
			}
		}
		std::string totals = "no starts";
		if (starts > 0) {
			bool year = YearOf(block.first) != YearOf(block.last);
			totals = Count(starts, "start") + " on " + Count(started, "day") + ", " + Span(first, last, year);
			if (most > 1)
				totals += ", busiest " + Short(busiest, year) + " (" + std::to_string(most) + ")";
		}
		Caption(svg_, RowTop(block, row), machine.name, totals);
		Cues(block, row);
		for (long day = block.first; day <= block.last; day++) {
			int y;
			double x = Cell(block, row, day, y);
			std::string date = DateText(day), weekday = DayName(DayOfWeek(day));
			std::fprintf(svg_.file, "<rect x=\"%g\" y=\"%d\" width=\"%d\" height=\"%d\" rx=\"2\" ", x, y, CELL, CELL);
			if (day < machine.first || day > machine.last) {
				std::fprintf(svg_.file, "class=\"none\" data-date=\"%s\" data-log=\"none\"><title>%s, %s %s: no log</title></rect>\n",
				    date.c_str(), name.c_str(), weekday.c_str(), date.c_str());
				continue;
			}
			const Day &d = days[day - first_];
			std::fprintf(svg_.file, "class=\"s%d\" data-date=\"%s\" data-starts=\"%ld\"><title>%s, %s %s: %s",
			    scale_.step(d.starts), date.c_str(), d.starts, name.c_str(), weekday.c_str(), date.c_str(),
			    d.starts == 0 ? "no start" : Count(d.starts, "start").c_str());
			if (d.starts > 0)
				std::fprintf(svg_.file, " %s", EM_DASH);
			for (long i = 0; i < std::min<long>(d.starts, DAY_TIMES); i++)
				std::fprintf(svg_.file, " %s", Hour(d.times[i] / 60, d.times[i] % 60).c_str());
			if (d.starts > DAY_TIMES)
				std::fprintf(svg_.file, " and %ld more", d.starts - DAY_TIMES);
			std::fputs("</title></rect>\n", svg_.file);
		}
	}
	std::fputs("</g>\n", svg_.file);
}

void Calendar::End()
{
	std::fputs("</svg>\n", svg_.file);
}

// The hours of the week.

namespace {

// A week's starts, those at weekends and those at night.
std::string WeekText(long starts, long weekend, long night)
{
	return Count(starts, "start") + ", " + std::to_string(weekend) + " at weekends, " + std::to_string(night) +
	    " at night (22:00" + DASH + "06:00)";
}

std::string WeekTotals(const Week &week)
{
	long starts = 0, weekend = 0, night = 0;
	for (int row = 0; row < 7; row++)
		for (int hour = 0; hour < 24; hour++) {
			starts += week[row][hour];
			weekend += row >= 5 ? week[row][hour] : 0;
			night += hour >= 22 || hour < 6 ? week[row][hour] : 0;
		}
	return WeekText(starts, weekend, night);
}

std::string FleetText(size_t machines, const std::string &week)
{
	return std::to_string(machines) + " machines, " + week;
}

}  // namespace

HoursPicture::HoursPicture(FILE *out, long first, long last, const std::vector<Machine> &machines, long most, long fleet_most)
    : svg_{out}, first_(first), last_(last), machines_(machines), fleet_(machines.size() > 1),
      scale_(Scale::Upto(most)), fleet_scale_(Scale::Upto(fleet_most))
{
	gutter_ = 0;
	for (int weekday = 0; weekday < 7; weekday++)
		gutter_ = std::max(gutter_, Width(DayName(weekday)));
	gutter_ = Ceil(gutter_) + 8;
	top_ = MARGIN + 2 * LINE + (fleet_ ? LINE : 0) + 6;
	double width = std::max(Width(Heading(), true), gutter_ + 24 * HOUR_STEP);
	width = std::max(width, Legend(nullptr, 0, "Starts in an hour:", scale_, "starts in the hour", false));
	// Totals at their widest: no part has more digits than all the starts.
	long all = 0;
	for (const Machine &machine : machines) {
		all += machine.starts;
		width = std::max(width, CaptionWidth(machine.name, WeekText(machine.starts, machine.starts, machine.starts)));
	}
	if (fleet_) {
		width = std::max(width, Legend(nullptr, 0, "The fleet's starts in an hour:", fleet_scale_, "starts in the hour", false));
		width = std::max(width, CaptionWidth("Fleet", FleetText(machines.size(), WeekText(all, all, all))));
	}
	width_ = Ceil(width) + 2 * MARGIN;
	height_ = top_ + (int)(machines.size() + fleet_) * HOUR_ROW - ROW_GAP + MARGIN;
}

std::string HoursPicture::Heading() const
{
	std::string heading = "Starts of " + Who(machines_) + " by weekday and hour";
	return first_ <= last_ ? heading + ", " + Span(first_, last_) : heading;
}

void HoursPicture::Begin()
{
	Head(svg_.file, width_, height_, Heading());
	Text(svg_, MARGIN, MARGIN + 12, "heading", Heading());
	Legend(&svg_, MARGIN + LINE, "Starts in an hour:", scale_, "starts in the hour", false);
	if (fleet_)
		Legend(&svg_, MARGIN + 2 * LINE, "The fleet's starts in an hour:", fleet_scale_, "starts in the hour", false);
}

// One week's squares, under its caption: a row a weekday from Monday, a
// column an hour.
void HoursPicture::Group(size_t row, const std::string &name, const std::string &totals, const Week &week, const Scale &scale)
{
	int top = top_ + (int)row * HOUR_ROW;
	double left = MARGIN + gutter_;
	Caption(svg_, top, name, totals);
	for (int hour = 0; hour < 24; hour += 3)
		Text(svg_, left + hour * HOUR_STEP, top + LINE + 10, nullptr, Hour(hour, 0).substr(0, 2));
	int cells = top + LINE + 14;
	std::fprintf(svg_.file, "<rect x=\"%g\" y=\"%g\" width=\"%d\" height=\"%d\" class=\"band\"/>\n", left - 1.5,
	    cells + 5 * HOUR_STEP - 1.5, 24 * HOUR_STEP, 2 * HOUR_STEP);
	std::string escaped = XmlName(name);
	for (int weekday = 0; weekday < 7; weekday++) {
		std::string day = DayName((weekday + 1) % 7);
		Text(svg_, MARGIN, cells + weekday * HOUR_STEP + 10, nullptr, day);
		for (int hour = 0; hour < 24; hour++) {
			long starts = week[weekday][hour];
			std::fprintf(svg_.file, "<rect x=\"%g\" y=\"%d\" width=\"%d\" height=\"%d\" rx=\"2\" class=\"s%d\" "
					   "data-weekday=\"%s\" data-hour=\"%d\" data-starts=\"%ld\"><title>%s, %s %s%s%s: %s</title></rect>\n",
			    left + hour * HOUR_STEP, cells + weekday * HOUR_STEP, HOUR_CELL, HOUR_CELL, scale.step(starts),
			    day.c_str(), hour, starts, escaped.c_str(), day.c_str(), Hour(hour, 0).c_str(), DASH,
			    Hour(hour, 59).c_str(), starts == 0 ? "no start" : Count(starts, "start").c_str());
		}
	}
}

void HoursPicture::Fleet(const Week &week)
{
	if (!fleet_)
		return;
	std::fprintf(svg_.file, "<g data-fleet=\"%zu\">\n", machines_.size());
	Group(0, "Fleet", FleetText(machines_.size(), WeekTotals(week)), week, fleet_scale_);
	std::fputs("</g>\n", svg_.file);
}

void HoursPicture::Draw(size_t index, const Week &week)
{
	std::fprintf(svg_.file, "<g data-machine=\"%s\">\n", XmlName(machines_[index].name).c_str());
	Group(index + fleet_, machines_[index].name, WeekTotals(week), week, scale_);
	std::fputs("</g>\n", svg_.file);
}

void HoursPicture::End()
{
	std::fputs("</svg>\n", svg_.file);
}
