// The calendar of days, laid out from the widths of its text.
#include "calendar.h"

#include <algorithm>

#include "escape.h"
#include "number.h"

namespace {

const int STEP = 14;  // from a day's square to the next
const int BLOCK_GAP = 16;
const int ROW = LINE + 7 * STEP + ROW_GAP;  // a machine's weeks, its caption above
const Unit DAY_UNIT = {"start a day", "starts a day"}, FLEET_UNIT = {"machine started", "machines started"};
const char FLEET_LABEL[] = "Machines started:";

int WeekRow(Day day)  // Monday 0 .. Sunday 6
{
	return (WeekdayOf(day) + 6) % 7;
}

Day Monday(Day day)
{
	return day - WeekRow(day);
}

// The widest a date of Short can be drawn.
double DateWidth()
{
	double widest = 0;
	for (int month = 1; month <= 12; month++)
		widest = std::max(widest, Width(MonthName(month)));
	return widest + Width(" 00 0000");
}

// The blocks of a frame: one when it spans up to 366 days, else one a
// calendar year, each from the Monday of its first week.
template <typename Each>
void Blocks(Day first, Day last, const Each &block)
{
	if (first <= last && last - first + 1 <= 366)
		block(first, last, Monday(first), last);
	else if (first <= last)
		for (int year = YearOf(first); year <= YearOf(last); year++) {
			Day january = *DayOf(year, 1, 1), december = *DayOf(year, 12, 31);
			block(std::max(first, january), std::min(last, december), Monday(january), december);
		}
}

// The bytes a day's square can take, beside its machine's name.
const long CELL_BYTES = 280;

}  // namespace

long Calendar::RowBytes(Day first, Day last, const std::string &name)
{
	long blocks = 0, bytes = 0, escaped = (long)XmlName(Escaped(name)).size();
	Blocks(first, last, [&](Day from, Day to, Day, Day) {
		blocks++;
		bytes += (to - from + 1) * (CELL_BYTES + escaped);
	});
	return bytes + blocks * (2000 + 2 * escaped) + 100 + escaped;
}

int Calendar::RowHeight(Day first, Day last)
{
	int blocks = 0;
	Blocks(first, last, [&](Day, Day, Day, Day) { blocks++; });
	return blocks * ROW;
}

long Calendar::HeadBytes(Day first, Day last)
{
	return 16384 + RowBytes(first, last, "Fleet") + 2 * RowBytes(first, last, "");
}

int Calendar::HeadHeight(Day first, Day last)
{
	int blocks = 0;
	Blocks(first, last, [&](Day, Day, Day, Day) { blocks++; });
	return MARGIN + 6 * LINE + blocks * (LINE + BLOCK_GAP) + RowHeight(first, last) + MARGIN;
}

Calendar::Calendar(FILE *out, Day first, Day last, const std::vector<Machine> &machines, const Choice &choice)
    : frame_(out, first, last, machines, choice), scale_(Scale::Fixed())
{
	gutter_ = Width("0000", true);
	for (int weekday : {1, 3, 5})
		gutter_ = std::max(gutter_, Width(DayName(weekday)));
	gutter_ = Ceil(gutter_) + 8;
	int top = MARGIN + 3 * LINE + (frame_.fleet ? LINE : 0) + frame_.Lines() * LINE;
	size_t rows = machines.size() + frame_.fleet;
	Blocks(first, last, [&](Day from, Day to, Day monday, Day end) {
		blocks_.push_back({from, to, monday, (int)((Monday(end) - monday) / 7 + 1), top});
		top += LINE + (int)rows * ROW + BLOCK_GAP;
	});
	height_ = blocks_.empty() ? MARGIN + LINE + MARGIN : top - BLOCK_GAP + MARGIN;

	double width = Width(Heading(), true);
	width = std::max(width, Legend(nullptr, 0, "Starts a day:", scale_, DAY_UNIT, true));
	// The fleet's legend is drawn with its row, its steps those of its days.
	if (frame_.fleet)
		width = std::max(width, LegendBound(FLEET_LABEL, (long)frame_.fleet_size));
	width = std::max(width, frame_.NotesWidth());
	width = std::max(width, CaptionWidth("Fleet", FleetTotals()));
	// A machine's totals at their widest: every date as wide as one can be.
	for (const Machine &machine : machines) {
		std::string bound = Plural(machine.starts, "start") + " on 366 days,  " + DASH + " , busiest  (" +
		    Thousands(machine.starts) + ")";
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
	return "Starts of " + Who(frame_.machines, frame_.fleet_size) + ", " + Span(frame_.first, frame_.last);
}

std::string Calendar::FleetTotals() const
{
	return "machines started each day, of " + Thousands((long long)frame_.fleet_size);
}

// The months' names over a block, each over the first week that begins in
// it, or just after the name before it while that is still in its month;
// of two that would touch otherwise, the one with more days in the block.
std::vector<Calendar::Label> Calendar::Labels(const Block &block) const
{
	std::vector<Label> labels;
	std::vector<long> days;
	bool one_block = blocks_.size() == 1;
	for (Day day = block.first; day <= block.last;) {
		Civil date = CivilOf(day);
		Day next = NextMonth(day);
		long column = (day - block.monday) / 7;
		if (date.day == 1 && WeekRow(day) > 3 && day + 7 <= block.last)
			column++;
		std::string text = MonthName(date.month);
		if (one_block && date.month == 1 && date.year != YearOf(block.first))
			text.append(" ").append(std::to_string(date.year));
		Label label{Left() + (double)column * STEP, text};
		long in_block = std::min(next - 1, block.last) - day + 1;
		double after = labels.empty() ? 0 : labels.back().x + Width(labels.back().text) + 6;
		double month_end = Left() + (double)((std::min(next - 1, block.last) - block.monday) / 7) * STEP;
		if (!labels.empty() && label.x < after && after <= month_end) {
			label.x = after;
			labels.push_back(label);
			days.push_back(in_block);
		} else if (!labels.empty() && label.x < after) {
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
	frame_.Begin(width_, height_, Heading());
	if (blocks_.empty())
		return;
	Legend(&frame_.svg, MARGIN + LINE, "Starts a day:", scale_, DAY_UNIT, true);
	frame_.Notes(1 + frame_.fleet, width_);
	for (const Block &block : blocks_) {
		Text(frame_.svg, MARGIN, block.top + 13, "name", std::to_string(YearOf(block.first)));
		for (const Label &label : Labels(block))
			Text(frame_.svg, label.x, block.top + 13, nullptr, label.text);
	}
}

int Calendar::RowTop(const Block &block, size_t row) const
{
	return block.top + LINE + (int)row * ROW;
}

// A day's square in a row: its x, and its y in y.
double Calendar::Cell(const Block &block, size_t row, Day day, int &y) const
{
	y = RowTop(block, row) + LINE + WeekRow(day) * STEP;
	return Left() + (double)((day - block.monday) / 7) * STEP;
}

// Behind a row's squares: a band behind Saturdays and Sundays and a line
// where each month begins; beside them the weekdays.
void Calendar::Cues(const Block &block, size_t row)
{
	int top = RowTop(block, row) + LINE;
	int y;
	// The band runs under the weeks with a Saturday or Sunday in the block.
	Day weekend = block.first, end = block.last;
	while (weekend <= block.last && WeekRow(weekend) < 5)
		weekend++;
	while (end >= block.first && WeekRow(end) < 5)
		end--;
	if (weekend <= end) {
		double from = Cell(block, row, weekend, y), to = Cell(block, row, end, y) + STEP;
		std::fprintf(frame_.svg.file, "<rect x=\"%g\" y=\"%g\" width=\"%g\" height=\"%d\" class=\"band\"/>\n",
		    from - 1.5, top + 5 * STEP - 1.5, to - from, 2 * STEP);
	}
	for (Day day = block.first + 1; day <= block.last; day++) {
		if (CivilOf(day).day != 1)
			continue;
		double x = Cell(block, row, day, y) - 1.5;
		double edge = y - 1.5, bottom = top + 7 * STEP - 1.5;
		if (WeekRow(day) == 0)
			std::fprintf(frame_.svg.file, "<path d=\"M%g %gV%g\" class=\"month\"/>\n", x, edge, bottom);
		else
			std::fprintf(frame_.svg.file, "<path d=\"M%g %gV%gH%gV%g\" class=\"month\"/>\n", x + STEP,
			    top - 1.5, edge, x, bottom);
	}
	for (int weekday : {1, 3, 5})
		Text(frame_.svg, MARGIN, top + (weekday - 1) * STEP + 9, nullptr, DayName(weekday));
}

void Calendar::FleetRow(const std::vector<int> &machines)
{
	if (!frame_.fleet || blocks_.empty())
		return;
	fleet_scale_ = Scale::Of(std::vector<long>(machines.begin(), machines.end()));
	Legend(&frame_.svg, MARGIN + 2 * LINE, FLEET_LABEL, fleet_scale_, FLEET_UNIT, false);
	std::fprintf(frame_.svg.file, "<g data-fleet=\"%zu\">\n", frame_.fleet_size);
	for (const Block &block : blocks_) {
		Caption(frame_.svg, RowTop(block, 0), "Fleet", FleetTotals());
		Cues(block, 0);
		for (Day day = block.first; day <= block.last; day++) {
			int y, started = machines[day - frame_.first];
			double x = Cell(block, 0, day, y);
			std::string date = DateText(day);
			std::fprintf(frame_.svg.file,
			    "<rect x=\"%g\" y=\"%d\" width=\"%d\" height=\"%d\" rx=\"2\" class=\"s%d\" "
			    "data-date=\"%s\" data-machines=\"%d\"><title>Fleet, %s %s: %d of %zu machines "
			    "started</title></rect>\n",
			    x, y, CELL, CELL, fleet_scale_.step(started), date.c_str(), started,
			    DayName(WeekdayOf(day)).c_str(), date.c_str(), started, frame_.fleet_size);
		}
	}
	std::fputs("</g>\n", frame_.svg.file);
}

void Calendar::MachineRow(size_t index, const std::vector<DayStarts> &days)
{
	const Machine &machine = frame_.machines[index];
	size_t row = index + frame_.fleet;
	std::string name = XmlName(Escaped(machine.name));
	std::fprintf(frame_.svg.file, "<g data-machine=\"%s\">\n", name.c_str());
	for (const Block &block : blocks_) {
		long starts = 0, started = 0, most = 0;
		Day first = 0, last = 0, busiest = 0;
		for (Day day = block.first; day <= block.last; day++) {
			long count = days[day - frame_.first].starts;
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
			totals =
			    Plural(starts, "start") + " on " + Plural(started, "day") + ", " + Span(first, last, year);
			if (most > 1)
				totals += ", busiest " + Short(busiest, year) + " (" + Thousands(most) + ")";
		}
		Caption(frame_.svg, RowTop(block, row), machine.name, totals);
		Cues(block, row);
		for (Day day = block.first; day <= block.last; day++) {
			int y;
			double x = Cell(block, row, day, y);
			std::string date = DateText(day), weekday = DayName(WeekdayOf(day));
			std::fprintf(frame_.svg.file, "<rect x=\"%g\" y=\"%d\" width=\"%d\" height=\"%d\" rx=\"2\" ", x,
			    y, CELL, CELL);
			if (day < machine.first) {
				std::fprintf(frame_.svg.file,
				    "class=\"none\" data-date=\"%s\" data-log=\"none\"><title>%s, %s %s: no "
				    "log</title></rect>\n",
				    date.c_str(), name.c_str(), weekday.c_str(), date.c_str());
				continue;
			}
			const DayStarts &d = days[day - frame_.first];
			std::fprintf(frame_.svg.file,
			    "class=\"s%d\" data-date=\"%s\" data-starts=\"%ld\"><title>%s, %s %s: %s",
			    scale_.step(d.starts), date.c_str(), d.starts, name.c_str(), weekday.c_str(), date.c_str(),
			    d.starts == 0 ? "no start" : Plural(d.starts, "start").c_str());
			if (d.starts > 0)
				std::fprintf(frame_.svg.file, " %s", EM_DASH);
			for (long i = 0; i < std::min<long>(d.starts, DAY_TIMES); i++)
				std::fprintf(frame_.svg.file, " %s", Clock(d.times[i] / 60, d.times[i] % 60).c_str());
			if (d.starts > DAY_TIMES)
				std::fprintf(frame_.svg.file, " and %ld more", d.starts - DAY_TIMES);
			std::fputs("</title></rect>\n", frame_.svg.file);
		}
	}
	std::fputs("</g>\n", frame_.svg.file);
}

void Calendar::End()
{
	std::fputs("</svg>\n", frame_.svg.file);
}
