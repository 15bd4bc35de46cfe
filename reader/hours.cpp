// The hours of the week, laid out from the widths of their text.
#include "hours.h"

#include <algorithm>

#include "escape.h"
#include "number.h"

namespace {

const int HOUR_CELL = 13, HOUR_STEP = 16;  // an hour's square, and the distance to the next
const int HOUR_ROW = LINE + 14 + 7 * HOUR_STEP + ROW_GAP;

// A week's starts, those at weekends and those at night.
std::string WeekText(long starts, long weekend, long night)
{
	return Plural(starts, "start") + ", " + Thousands(weekend) + " at weekends, " + Thousands(night) +
	    " at night (" + NIGHT_TEXT + ")";
}

std::string WeekTotals(const Week &week)
{
	long starts = 0, weekend = 0, night = 0;
	for (int row = 0; row < 7; row++)
		for (int hour = 0; hour < 24; hour++) {
			starts += week[row][hour];
			weekend += row >= 5 ? week[row][hour] : 0;
			night += AtNight(hour) ? week[row][hour] : 0;
		}
	return WeekText(starts, weekend, night);
}

std::string FleetText(size_t machines, const std::string &week)
{
	return Thousands((long long)machines) + " machines, " + week;
}

const Unit HOUR_UNIT = {"start in the hour", "starts in the hour"};
const long CELL_BYTES = 300;  // at most, an hour's square beside its machine's name

}  // namespace

long HoursPicture::RowBytes(const std::string &name)
{
	long escaped = (long)XmlName(Escaped(name)).size();
	return 7 * 24 * (CELL_BYTES + escaped) + 2000 + 3 * escaped;
}

int HoursPicture::RowHeight()
{
	return HOUR_ROW;
}

long HoursPicture::HeadBytes()
{
	return 8192 + RowBytes("Fleet");
}

int HoursPicture::HeadHeight()
{
	return MARGIN + 5 * LINE + 6 + HOUR_ROW + MARGIN;
}

HoursPicture::HoursPicture(FILE *out, Day first, Day last, const std::vector<Machine> &machines, const Choice &choice,
    long most, const Week &fleet_week)
    : svg_{out}, first_(first), last_(last), machines_(machines), fleet_size_(choice.fleet), choice_(choice),
      fleet_(choice.fleet > 1), scale_(Scale::Upto(most)), fleet_scale_(Scale::Busiest(&fleet_week[0][0], 7 * 24))
{
	size_t fleet = choice.fleet;
	gutter_ = 0;
	for (int weekday = 0; weekday < 7; weekday++)
		gutter_ = std::max(gutter_, Width(DayName(weekday)));
	gutter_ = Ceil(gutter_) + 8;
	bool told = machines.size() < fleet;
	never_ = told && !choice.never.empty();
	top_ = MARGIN + 2 * LINE + (fleet_ ? LINE : 0) + (told ? LINE : 0) + (never_ ? LINE : 0) + 6;
	double width = std::max(Width(Heading(), true), gutter_ + 24 * HOUR_STEP);
	width = std::max(width, Legend(nullptr, 0, "Starts in an hour:", scale_, HOUR_UNIT, false));
	// Totals at their widest: no part has more digits than all the starts.
	for (const Machine &machine : machines)
		width = std::max(
		    width, CaptionWidth(machine.name, WeekText(machine.starts, machine.starts, machine.starts)));
	if (fleet_) {
		long all = 0;
		for (int row = 0; row < 7; row++)
			for (int hour = 0; hour < 24; hour++)
				all += fleet_week[row][hour];
		width = std::max(
		    width, Legend(nullptr, 0, "The fleet's starts in an hour:", fleet_scale_, HOUR_UNIT, false));
		width = std::max(width, CaptionWidth("Fleet", FleetText(fleet, WeekText(all, all, all))));
	}
	if (told)
		width = std::max(width, Width(Told(machines.size(), choice)));
	if (never_)
		width = std::max(width, Width(NeverLine(choice.never, 0)));
	width_ = Ceil(width) + 2 * MARGIN;
	height_ = top_ + (int)(machines.size() + fleet_) * HOUR_ROW - ROW_GAP + MARGIN;
}

std::string HoursPicture::Heading() const
{
	std::string heading = "Starts of " + Who(machines_, fleet_size_) + " by weekday and hour";
	return first_ <= last_ ? heading + ", " + Span(first_, last_) : heading;
}

void HoursPicture::Begin()
{
	Head(svg_.file, width_, height_, Heading());
	Text(svg_, MARGIN, MARGIN + 12, "heading", Heading());
	Legend(&svg_, MARGIN + LINE, "Starts in an hour:", scale_, HOUR_UNIT, false);
	if (fleet_)
		Legend(&svg_, MARGIN + 2 * LINE, "The fleet's starts in an hour:", fleet_scale_, HOUR_UNIT, false);
	if (machines_.size() < fleet_size_)
		Text(svg_, MARGIN, MARGIN + (2 + fleet_) * LINE + 11, nullptr, Told(machines_.size(), choice_));
	if (never_)
		Text(svg_, MARGIN, MARGIN + (3 + fleet_) * LINE + 11, nullptr,
		    NeverLine(choice_.never, width_ - 2 * MARGIN));
}

// One week's squares, under its caption: a row a weekday from Monday, a
// column an hour.
void HoursPicture::Group(
    size_t row, const std::string &name, const std::string &totals, const Week &week, const Scale &scale)
{
	int top = top_ + (int)row * HOUR_ROW;
	double left = MARGIN + gutter_;
	Caption(svg_, top, name, totals);
	for (int hour = 0; hour < 24; hour += 3)
		Text(svg_, left + hour * HOUR_STEP, top + LINE + 10, nullptr, Clock(hour, 0).substr(0, 2));
	int cells = top + LINE + 14;
	std::fprintf(svg_.file, "<rect x=\"%g\" y=\"%g\" width=\"%d\" height=\"%d\" class=\"band\"/>\n", left - 1.5,
	    cells + 5 * HOUR_STEP - 1.5, 24 * HOUR_STEP, 2 * HOUR_STEP);
	std::string escaped = XmlName(Escaped(name));
	for (int weekday = 0; weekday < 7; weekday++) {
		std::string day = DayName((weekday + 1) % 7);
		Text(svg_, MARGIN, cells + weekday * HOUR_STEP + 10, nullptr, day);
		for (int hour = 0; hour < 24; hour++) {
			long starts = week[weekday][hour];
			std::fprintf(svg_.file,
			    "<rect x=\"%g\" y=\"%d\" width=\"%d\" height=\"%d\" rx=\"2\" class=\"s%d\" "
			    "data-weekday=\"%s\" data-hour=\"%d\" data-starts=\"%ld\"><title>%s, %s %s%s%s: "
			    "%s</title></rect>\n",
			    left + hour * HOUR_STEP, cells + weekday * HOUR_STEP, HOUR_CELL, HOUR_CELL,
			    scale.step(starts), day.c_str(), hour, starts, escaped.c_str(), day.c_str(),
			    Clock(hour, 0).c_str(), DASH, Clock(hour, 59).c_str(),
			    starts == 0 ? "no start" : Plural(starts, "start").c_str());
		}
	}
}

void HoursPicture::FleetWeek(const Week &week)
{
	if (!fleet_)
		return;
	std::fprintf(svg_.file, "<g data-fleet=\"%zu\">\n", fleet_size_);
	Group(0, "Fleet", FleetText(fleet_size_, WeekTotals(week)), week, fleet_scale_);
	std::fputs("</g>\n", svg_.file);
}

void HoursPicture::MachineWeek(size_t index, const Week &week)
{
	std::fprintf(svg_.file, "<g data-machine=\"%s\">\n", XmlName(Escaped(machines_[index].name)).c_str());
	Group(index + fleet_, machines_[index].name, WeekTotals(week), week, scale_);
	std::fputs("</g>\n", svg_.file);
}

void HoursPicture::End()
{
	std::fputs("</svg>\n", svg_.file);
}
