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
#include "fleet.h"
#include "number.h"

const int MARGIN = 10;
const int LINE = 18;             // a line of text
const int FONT = 11, BOLD = 12;  // sizes of text, and of names and headings
const int CELL = 11;             // a legend's square, and a day's
const int ROW_GAP = 10;
const char DASH[] = "\u2013", EM_DASH[] = "\u2014";

// The steps counts are drawn in: 0, then four steps, each from its least
// count.  One scale serves every machine of a picture.
struct Scale {
	long least[4];
	static Scale Fixed();          // 1, 2, 3-4, 5 and more: starts a day
	static Scale Upto(long most);  // steps growing by a like factor up to most
	// Steps at the quartiles of the counts that are not 0, the darkest
	// for at most a quarter of them: the busiest.
	static Scale Busiest(const long *counts, size_t n);
	int step(long count) const;  // 0 to 4
	long most = LONG_MAX;        // the largest count there is, when known
};

// What a legend counts, as one and as many.
struct Unit {
	const char *one, *many;
};

// A picture being written, and the texts in it so far, each given an id.
struct Svg {
	FILE *file;
	int texts = 0;
};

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
// The most a picture takes: bytes, and pixels a side.
const long MOST_BYTES = 8L << 20;
const int MOST_PIXELS = 32767;

#endif
