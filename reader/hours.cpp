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
    : frame_(out, first, last, machines, choice), scale_(Scale::Upto(most)),
      fleet_scale_(Scale::Of(std::vector<long>(&fleet_week[0][0], &fleet_week[0][0] + 7 * 24)))
{
	size_t fleet = choice.fleet;
	gutter_ = 0;
	for (int weekday = 0; weekday < 7; weekday++)
		gutter_ = std::max(gutter_, Width(DayName(weekday)));
	gutter_ = Ceil(gutter_) + 8;
	top_ = MARGIN + 2 * LINE + (frame_.fleet ? LINE : 0) + frame_.Lines() * LINE + 6;
	double width = std::max(Width(Heading(), true), gutter_ + 24 * HOUR_STEP);
	width = std::max(width, Legend(nullptr, 0, "Starts in an hour:", scale_, HOUR_UNIT, false));
	// Totals at their widest: no part has more digits than all the starts.
	for (const Machine &machine : machines)
		width = std::max(
		    width, CaptionWidth(machine.name, WeekText(machine.starts, machine.starts, machine.starts)));
	if (frame_.fleet) {
		long all = 0;
		for (int row = 0; row < 7; row++)
			for (int hour = 0; hour < 24; hour++)
				all += fleet_week[row][hour];
		width = std::max(
		    width, Legend(nullptr, 0, "The fleet's starts in an hour:", fleet_scale_, HOUR_UNIT, false));
		width = std::max(width, CaptionWidth("Fleet", FleetText(fleet, WeekText(all, all, all))));
	}
	width = std::max(width, frame_.NotesWidth());
	width_ = Ceil(width) + 2 * MARGIN;
	height_ = top_ + (int)(machines.size() + frame_.fleet) * HOUR_ROW - ROW_GAP + MARGIN;
}

std::string HoursPicture::Heading() const
{
	std::string heading = "Starts of " + Who(frame_.machines, frame_.fleet_size) + " by weekday and hour";
	return frame_.first <= frame_.last ? heading + ", " + Span(frame_.first, frame_.last) : heading;
}

void HoursPicture::Begin()
{
	frame_.Begin(width_, height_, Heading());
	Legend(&frame_.svg, MARGIN + LINE, "Starts in an hour:", scale_, HOUR_UNIT, false);
	if (frame_.fleet)
		Legend(
		    &frame_.svg, MARGIN + 2 * LINE, "The fleet's starts in an hour:", fleet_scale_, HOUR_UNIT, false);
	frame_.Notes(1 + frame_.fleet, width_);
}

// One week's squares, under its caption: a row a weekday from Monday, a
// column an hour.
// The texts a week's group holds: its caption's two, eight hours' and
// seven days'.
const int GROUP_TEXTS = 2 + 8 + 7;

void HoursPicture::Group(Svg &svg, size_t row, const std::string &name, const std::string &totals,
    const Week &week, const Scale &scale) const
{
	int top = top_ + (int)row * HOUR_ROW;
	double left = MARGIN + gutter_;
	Caption(svg, top, name, totals);
	for (int hour = 0; hour < 24; hour += 3)
		Text(svg, left + hour * HOUR_STEP, top + LINE + 10, nullptr, Clock(hour, 0).substr(0, 2));
	int cells = top + LINE + 14;
	Printf(svg, "<rect x=\"%g\" y=\"%g\" width=\"%d\" height=\"%d\" class=\"band\"/>\n",
	    left - 1.5, cells + 5 * HOUR_STEP - 1.5, 24 * HOUR_STEP, 2 * HOUR_STEP);
	std::string escaped = XmlName(Escaped(name));
	// An hour's clock, its first minute and its last, told once.
	static const std::vector<std::pair<std::string, std::string>> HOURS = [] {
		std::vector<std::pair<std::string, std::string>> hours;
		for (int hour = 0; hour < 24; hour++)
			hours.emplace_back(Clock(hour, 0), Clock(hour, 59));
		return hours;
	}();
	for (int weekday = 0; weekday < 7; weekday++) {
		std::string day = DayName((weekday + 1) % 7);
		Text(svg, MARGIN, cells + weekday * HOUR_STEP + 10, nullptr, day);
		for (int hour = 0; hour < 24; hour++) {
			long starts = week[weekday][hour];
			Printf(svg,
			    "<rect x=\"%g\" y=\"%d\" width=\"%d\" height=\"%d\" rx=\"2\" class=\"s%d\" "
			    "data-weekday=\"%s\" data-hour=\"%d\" data-starts=\"%ld\"><title>%s, %s %s%s%s: "
			    "%s</title></rect>\n",
			    left + hour * HOUR_STEP, cells + weekday * HOUR_STEP, HOUR_CELL, HOUR_CELL,
			    scale.step(starts), day.c_str(), hour, starts, escaped.c_str(), day.c_str(),
			    HOURS[hour].first.c_str(), DASH, HOURS[hour].second.c_str(),
			    starts == 0 ? "no start" : Plural(starts, "start").c_str());
		}
	}
}

void HoursPicture::FleetWeek(const Week &week)
{
	if (frame_.fleet) {
		std::fprintf(frame_.svg.file, "<g data-fleet=\"%zu\">\n", frame_.fleet_size);
		Group(frame_.svg, 0, "Fleet", FleetText(frame_.fleet_size, WeekTotals(week)), week, fleet_scale_);
		std::fputs("</g>\n", frame_.svg.file);
	}
	machine_texts_ = frame_.svg.texts;
}

std::string HoursPicture::MachineText(size_t index, const Week &week) const
{
	// Its texts numbered after those of the machines before it.
	std::string text;
	Svg svg{nullptr, machine_texts_ + (int)index * GROUP_TEXTS, &text};
	Printf(svg, "<g data-machine=\"%s\">\n", XmlName(Escaped(frame_.machines[index].name)).c_str());
	Group(svg, index + frame_.fleet, frame_.machines[index].name, WeekTotals(week), week, scale_);
	text += "</g>\n";
	return text;
}

void HoursPicture::MachineWritten(const std::string &text)
{
	std::fwrite(text.data(), 1, text.size(), frame_.svg.file);
	frame_.svg.texts += GROUP_TEXTS;
}


void HoursPicture::End()
{
	std::fputs("</svg>\n", frame_.svg.file);
}
