// The hours of the week, written as SVG as they are drawn.
#ifndef STARTLOG_HOURS_H
#define STARTLOG_HOURS_H

#include <cstdio>
#include <string>
#include <vector>

#include "date.h"
#include "fleet.h"
#include "svg.h"

// A week's starts by weekday from Monday and by hour.
using Week = long[7][24];

// The starts of each machine drawn by weekday and hour, the fleet's sums
// first when it has several, its machines not drawn counted above.  most
// is the largest cell of a machine's; first and last the days of the
// starts.
class HoursPicture {
public:
	HoursPicture(FILE *out, Day first, Day last, const std::vector<Machine> &machines, const Choice &choice,
	    long most, const Week &fleet_week);
	// At most the bytes and the height a machine's week adds, and those of
	// the rest of the picture.
	static long RowBytes(const std::string &name);
	static int RowHeight();
	static long HeadBytes();
	static int HeadHeight();
	void Begin();
	void FleetWeek(const Week &week);
	// The index-th machine's week, made apart (on a worker, once FleetWeek
	// is written), then written in the machines' order.
	std::string MachineText(size_t index, const Week &week) const;
	void MachineWritten(const std::string &text);
	void End();

private:
	std::string Heading() const;
	void Group(Svg &svg, size_t row, const std::string &name, const std::string &totals, const Week &week,
	    const Scale &scale) const;

	Frame frame_;
	double gutter_ = 0;
	int top_ = 0;  // where the first week begins
	int width_ = 0, height_ = 0;
	Scale scale_, fleet_scale_;
	int machine_texts_ = 0;  // the picture's texts before its first machine
};

#endif
