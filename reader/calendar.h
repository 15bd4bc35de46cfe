// The pictures startlog draws, written as SVG as they are made: a
// calendar of days, and the hours of the week.
#ifndef STARTLOG_CALENDAR_H
#define STARTLOG_CALENDAR_H

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

// The most days a calendar draws: ten years, what a person can read.
const long CALENDAR_DAYS = 3653;
// The start times a day's tooltip lists; the rest are counted.
const int DAY_TIMES = 12;

// The steps counts are drawn in: 0, then four steps, each from its least
// count.  One scale serves every machine of a picture.
struct Scale {
	long least[4];
	static Scale Fixed();		// 1, 2, 3-4, 5 and more: starts a day
	static Scale Upto(long most);	// steps growing by a like factor up to most
	int step(long count) const;	// 0 to 4
	long most = LONG_MAX;		// the largest count there is, when known
};

// A machine, its logs read together, as the first reading finds it.
struct Machine {
	std::string name;
	std::vector<size_t> logs;	// its inputs, in the order given
	long first = LONG_MAX;		// its first and last start in any window,
	long last = LONG_MIN;		// as days since 1970-01-01
	long starts = 0;		// its starts in the window
};

// A machine's day as the second reading finds it.
struct Day {
	long starts = 0;
	short times[DAY_TIMES] = {};	// minutes after midnight of its first starts
};

// A week's starts by weekday from Monday and by hour.
using Week = long[7][24];

// A picture being written, and the texts in it so far, each given an id.
struct Svg {
	FILE *file;
	int texts = 0;
};

// The calendar of the days from first to last (days since 1970-01-01): a
// row of weeks for each machine, the fleet's row on top when there are
// several, a block of rows a calendar year once it spans more than one.
class Calendar {
public:
	Calendar(FILE *out, long first, long last, const std::vector<Machine> &machines);
	void Begin();
	// How many machines started each day from first to last.
	void Fleet(const std::vector<int> &machines);
	// A machine's days from first to last.
	void Draw(size_t index, const std::vector<Day> &days);
	void End();

private:
	struct Block {
		long first, last;	// the days drawn
		long monday;		// the first column's Monday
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
	double Cell(const Block &block, size_t row, long day, int &y) const;
	void Cues(const Block &block, size_t row);

	Svg svg_;
	long first_, last_;
	const std::vector<Machine> &machines_;
	bool fleet_;
	std::vector<Block> blocks_;
	double gutter_ = 0;		// room for the weekdays and the year
	int width_ = 0, height_ = 0;
	Scale scale_, fleet_scale_;
};

// The starts of each machine by weekday and hour, the fleet's sums first
// when there are several.  most is the largest machine's cell, fleet_most
// the fleet's.
class HoursPicture {
public:
	HoursPicture(FILE *out, long first, long last, const std::vector<Machine> &machines, long most, long fleet_most);
	void Begin();
	void Fleet(const Week &week);
	void Draw(size_t index, const Week &week);
	void End();

private:
	std::string Heading() const;
	void Group(size_t row, const std::string &name, const std::string &totals, const Week &week, const Scale &scale);

	Svg svg_;
	long first_, last_;
	const std::vector<Machine> &machines_;
	bool fleet_;
	double gutter_ = 0;
	int top_ = 0;			// where the first week begins
	int width_ = 0, height_ = 0;
	Scale scale_, fleet_scale_;
};

#endif
