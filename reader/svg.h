// The parts both pictures are written with: the sizes they share, text
// measured in the font it asks for, escaped names, the head and its
// style, captions, legends and the steps counts are drawn in.
#ifndef STARTLOG_SVG_H
#define STARTLOG_SVG_H

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "date.h"
#include "number.h"

struct Machine;

const int MARGIN = 10;
const int LINE = 18;             // a line of text
const int FONT = 11, BOLD = 12;  // sizes of text, and of names and headings
const int CELL = 11;             // a legend's square, and a day's
const int ROW_GAP = 10;
const char DASH[] = "\u2013", EM_DASH[] = "\u2014";

// The steps counts are drawn in: 0, then up to four steps, each from its
// least count.  A scale of few counts leaves its lowest steps out, so that
// the busiest count is always in the darkest step there is.
struct Scale {
	long least[4];         // a step left out has the least of the one above it
	long most = LONG_MAX;  // the largest count there is, when known
	static Scale Fixed();  // 1, 2, 3-4, 5 and more: starts a day
	// Steps at the powers most^(1/4), most^(1/2) and most^(3/4): machines
	// that share one scale, of which only the busiest count is known.
	static Scale Upto(long most);
	// The steps of a drawing's own counts (those not 0 count): the darkest
	// for the busiest quarter of them, or for the busiest count alone, and
	// from the busiest power of ten when that is higher; below it a step
	// from each power of ten that parts the counts, the highest first, so
	// that tens and hundreds never share a step; then the step that holds
	// the most counts split at its median, while steps remain.
	static Scale Of(std::vector<long> counts);
	int step(long count) const;  // 0 to 4
	bool drawn(int step) const;  // 1 to 4: whether the step holds any count
	long high(int step) const;   // a drawn step's largest count, LONG_MAX for "and more"
	// The drawn steps for the page's script: [[step, least, largest], ...],
	// the largest null for "and more".
	std::string Json() const;
};

// What a legend counts, as one and as many.
struct Unit {
	const char *one, *many;
};

// A picture being written, and the texts in it so far, each given an id.
struct Svg {
	FILE *file;
	int texts = 0;
	std::string *text = nullptr;  // where written instead of file, for a part made apart
};
// What printf makes, written into the picture.
void Printf(Svg &svg, const char *format, ...) __attribute__((format(printf, 2, 3)));

// The width of text as drawn, in the font's size or in bold.
double Width(const std::string &text, bool bold = false);
int Ceil(double x);

// Text as XML character data or an attribute value: markup escaped, and
// bytes that are not UTF-8 as U+FFFD, control characters dropped.  A
// machine's name comes Escaped, where there are none of those.
std::string XmlName(const std::string &name);

// The SVG's opening, its size, title and style.
void Head(FILE *out, int width, int height, const std::string &title);
// A text at x on the baseline y, of a class when kind is given.
void Text(Svg &svg, double x, int y, const char *kind, const std::string &text);
// A name as drawn: Escaped, and cut short with an ellipsis where it would
// be wider than a picture should be.
std::string Shown(const std::string &name);
// A name in bold and its totals beside it, on the caption line from top.
void Caption(Svg &svg, int top, const std::string &name, const std::string &totals);
double CaptionWidth(const std::string &name, const std::string &totals);
// A legend on the line from y: its label, then a square and its range for
// each step the counts reach, "no log" first when asked.  Without svg it
// only measures; either way it gives the width.
double Legend(Svg *svg, int y, const std::string &label, const Scale &scale, const Unit &unit, bool no_log);
// The widest a legend of counts up to most can be.
double LegendBound(const std::string &label, long most);

// "Mar 12", or "Mar 12 2026" where the year is not plain.
std::string Short(Day day, bool year);
// "Jan 2 – Dec 23", with the years where asked.
std::string Span(Day first, Day last, bool year = true);
// "07:05".
std::string Clock(int hour, int minute);
// The fleet's machines together, for a heading: the one drawn, or how
// many there are.
std::string Who(const std::vector<Machine> &drawn, size_t fleet);
// Which of a fleet's machines a picture draws when not all fit: how they
// were chosen among those that started, and those never started, named
// instead of drawn.
struct Choice {
	size_t fleet = 0;  // the machines kept
	const char *how = "quiet longest";
	std::vector<std::string> never;  // in the order of --machines
};
// What a picture of some of the fleet's machines says of the others.
std::string Told(size_t drawn, const Choice &choice);
// The machines never started in a line at most width wide: as many names
// as fit, then how many more.
std::string NeverLine(const std::vector<std::string> &never, double width);
// What the calendar and the hours picture share: the days they span, the
// machines drawn and the fleet's, the picture being written, and the lines
// of its heading.  Below the heading and the legends a picture of some of
// the fleet's machines says so, and names those never started.
struct Frame {
	Frame(FILE *out, Day first, Day last, const std::vector<Machine> &machines, const Choice &choice);
	// The lines below the heading and the legends that tell of the others.
	int Lines() const { return (told ? 1 : 0) + (never ? 1 : 0); }
	double NotesWidth() const;
	// The SVG's head and the heading, then the lines that tell of the
	// others below as many legends.
	void Begin(int width, int height, const std::string &heading);
	void Notes(int legends, int width);

	Svg svg;
	Day first, last;
	const std::vector<Machine> &machines;
	size_t fleet_size;
	Choice choice;
	bool fleet, told, never;  // the fleet's row drawn; the others told of; the never started named
};

// The most a picture takes: bytes, and pixels a side.
const long MOST_BYTES = 8L << 20;
const int MOST_PIXELS = 32767;

#endif
