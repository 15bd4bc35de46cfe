// The calendar heat map: one square per day, shaded by its starts.
#ifndef STARTLOG_CALENDAR_H
#define STARTLOG_CALENDAR_H

#include <map>
#include <string>
#include <vector>

struct MachineDays {
	std::string machine;
	std::map<long, int> starts;	// by Date::key(), days with a start
};

// A self-contained SVG document: a calendar per machine, stacked.
std::string CalendarSvg(const std::vector<MachineDays> &machines);

#endif
