// The calendar heat map: one square per day, shaded by its starts.
#ifndef STARTLOG_CALENDAR_H
#define STARTLOG_CALENDAR_H

#include <cstdio>
#include <map>
#include <string>

// The most days a calendar draws: ten years, what a person can read.
const long CALENDAR_DAYS = 3653;

// One log's calendar, as a first reading of the log finds it.
struct Panel {
	std::string machine;
	long first = 0, last = -1;	// days since 1970-01-01 of its first and last start
	int most = 0;			// the starts of its busiest day
	bool empty() const { return last < first; }
	int width() const;
	int height() const;
};

// The SVG document, written as it is made: the opening for a picture of
// the size given, a calendar a panel, and the end.  Days holds the
// panel's starts by day, days since 1970-01-01.
void CalendarBegin(FILE *out, int width, int height);
void CalendarPanel(FILE *out, int y, const Panel &panel, const std::map<long, int> &days);
void CalendarEnd(FILE *out);

#endif
