// The calendar of days, written as SVG as it is drawn.
#ifndef STARTLOG_CALENDAR_H
#define STARTLOG_CALENDAR_H

#include <cstdio>
#include <string>
#include <vector>

#include "date.h"
#include "fleet.h"
#include "svg.h"

// The most days a calendar draws: ten years, what a person can read.
const long CALENDAR_DAYS = 3653;
// The start times a day's tooltip lists; the rest are counted.
const int DAY_TIMES = 12;

// A machine's day as the second reading finds it.
struct DayStarts {
	long starts = 0;
	short times[DAY_TIMES] = {};  // minutes after midnight of its first starts
};

// The calendar of the days from first to last: a row of weeks for each
// machine drawn, the fleet's row on top when it has several, a block of
// rows a calendar year once it spans more than one.  The fleet's machines
// not drawn are counted above, those never started named.
class Calendar {
public:
	Calendar(FILE *out, Day first, Day last, const std::vector<Machine> &machines, const Choice &choice);
	// At most the bytes and the height a machine's row adds, and those of
	// the rest of the picture.
	static long RowBytes(Day first, Day last, const std::string &name);
	static int RowHeight(Day first, Day last);
	static long HeadBytes(Day first, Day last);
	static int HeadHeight(Day first, Day last);

	void Begin();
	// How many machines started each day from first to last.
	void FleetRow(const std::vector<int> &machines);
	// A machine's days from first to last.
	void MachineRow(size_t index, const std::vector<DayStarts> &days);
	void End();

private:
	struct Block {
		Day first, last;  // the days drawn
		Day monday;       // the first column's Monday
		int columns, top;
	};
	struct Label {
		double x;
		std::string text;
	};
	std::string Heading() const;
	std::string FleetTotals() const;
	std::vector<Label> Labels(const Block &block) const;
	double Left() const;
	int RowTop(const Block &block, size_t row) const;
	double Cell(const Block &block, size_t row, Day day, int &y) const;
	void Cues(const Block &block, size_t row);

	Frame frame_;
	std::vector<Block> blocks_;
	double gutter_ = 0;  // room for the weekdays and the year
	int width_ = 0, height_ = 0;
	Scale scale_, fleet_scale_;
};

#endif
