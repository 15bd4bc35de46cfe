// The parts of the pictures, laid out from the widths of their text in
// the font they ask for first, so that no label runs into another or off
// the edge.
#include "svg.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>

#include "escape.h"
#include "fleet.h"
#include "number.h"
#include "table.h"

namespace {

// Advance widths of DejaVu Sans and DejaVu Sans Bold from ' ' to '~', in
// 2048ths of an em.  Beyond ASCII a character counts as a little over an em.
const short REGULAR[95] = {651, 821, 942, 1716, 1303, 1946, 1597, 563, 799, 799, 1024, 1716, 651, 739, 651, 690, 1303,
    1303, 1303, 1303, 1303, 1303, 1303, 1303, 1303, 1303, 690, 690, 1716, 1716, 1716, 1087, 2048, 1401, 1405, 1430,
    1577, 1294, 1178, 1587, 1540, 604, 604, 1343, 1141, 1767, 1532, 1612, 1235, 1612, 1423, 1300, 1251, 1499, 1401,
    2025, 1403, 1251, 1403, 799, 690, 799, 1716, 1024, 1024, 1255, 1300, 1126, 1300, 1260, 721, 1300, 1298, 569, 569,
    1186, 569, 1995, 1298, 1253, 1300, 1300, 842, 1067, 803, 1298, 1212, 1675, 1212, 1212, 1075, 1303, 690, 1303, 1716};
const short HEAVY[95] = {713, 934, 1067, 1716, 1425, 2052, 1786, 627, 936, 936, 1071, 1716, 778, 850, 778, 748, 1425,
    1425, 1425, 1425, 1425, 1425, 1425, 1425, 1425, 1425, 819, 819, 1716, 1716, 1716, 1188, 2048, 1585, 1561, 1503,
    1700, 1399, 1399, 1681, 1714, 762, 762, 1587, 1305, 2038, 1714, 1741, 1501, 1741, 1577, 1475, 1397, 1663, 1585,
    2259, 1579, 1483, 1485, 936, 748, 936, 1716, 1024, 1024, 1382, 1466, 1214, 1466, 1389, 891, 1466, 1458, 702, 702,
    1362, 702, 2134, 1458, 1407, 1466, 1466, 1010, 1219, 979, 1458, 1335, 1892, 1321, 1335, 1192, 1458, 748, 1458,
    1716};
const int OTHER = 2300;

// The range of counts a step is drawn for, as the legend prints it.
std::string Range(const Scale &scale, int step)
{
	long low = scale.least[step - 1], high = scale.high(step);
	if (high == LONG_MAX)
		return Thousands(low) + "+";
	return low == high ? Thousands(low) : Thousands(low) + DASH + Thousands(high);
}

// A scale of the least counts given, from the lowest, in its darkest steps.
Scale Darkest(const std::vector<long> &least, long most)
{
	Scale scale{{}, most};
	size_t left_out = 4 - least.size();
	for (size_t step = 0; step < 4; step++)
		scale.least[step] = least[step < left_out ? 0 : step - left_out];
	return scale;
}

// The legend's entry for a step, and its room.
const int ENTRY = CELL + 4 + 12;

}  // namespace

// Control characters count for nothing, as XmlName drops them.
double Width(const std::string &text, bool bold)
{
	long units = 0;
	for (unsigned char c : text)
		if (c >= 32 && c < 127)
			units += (bold ? HEAVY : REGULAR)[c - 32];
		else if (c >= 0xC0)
			units += OTHER;
	return units * (bold ? BOLD : FONT) / 2048.0;
}

int Ceil(double x)
{
	return (int)std::ceil(x);
}

std::string XmlName(const std::string &name)
{
	const unsigned char *text = reinterpret_cast<const unsigned char *>(name.data());
	std::string out;
	for (size_t i = 0; i < name.size();) {
		size_t length = Utf8Length(text + i, name.size() - i);
		if (length == 0) {
			out += "\xEF\xBF\xBD";
			i++;
			continue;
		}
		unsigned char c = text[i];
		switch (c) {
		case '&': out += "&amp;"; break;
		case '<': out += "&lt;"; break;
		case '>': out += "&gt;"; break;
		case '"': out += "&quot;"; break;
		default:
			if (length > 1 || (c >= 0x20 && c != 0x7F))
				out.append(name, i, length);
		}
		i += length;
	}
	return out;
}

// A picture shown at its own size, the light and dark palettes
// (steps that stay apart in grey, an empty square outlined, days without
// a log hatched), and a transparent background in light, a dark one of
// its own in dark, where the light text would stand on a page's white.
void Head(FILE *out, int width, int height, const std::string &title)
{
	std::fprintf(out,
	    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
	    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\">\n"
	    "<title>%s</title>\n"
	    "<style>\n"
	    "text { font-family: 'DejaVu Sans', Verdana, sans-serif; font-size: %dpx; fill: #24292f; }\n"
	    ".name, .heading { font-weight: bold; font-size: %dpx; }\n"
	    ".s0 { fill: #ffffff; fill-opacity: 0; stroke: #8c959f; stroke-width: 1; }\n"
	    ".s1 { fill: #a1dab4; } .s2 { fill: #41b6c4; } .s3 { fill: #2c7fb8; } .s4 { fill: #253494; }\n"
	    ".none { fill: url(#no-log); } .hatch { fill: #aeb5bd; }\n"
	    ".band { fill: #8c959f; fill-opacity: 0.15; }\n"
	    ".month { fill: none; stroke: #57606a; stroke-width: 1; }\n"
	    ".page { fill: none; }\n"
	    "@media (prefers-color-scheme: dark) {\n"
	    "  .page { fill: #0d1117; }\n"
	    "  text { fill: #e6edf3; }\n"
	    "  .s0 { stroke: #6e7681; }\n"
	    "  .s1 { fill: #1e3a5f; } .s2 { fill: #2c7fb8; } .s3 { fill: #41b6c4; } .s4 { fill: #c7e9b4; }\n"
	    "  .hatch { fill: #545d68; } .band { fill: #c9d1d9; fill-opacity: 0.1; } .month { stroke: #8b949e; }\n"
	    "}\n"
	    "</style>\n"
	    "<defs><pattern id=\"no-log\" width=\"4\" height=\"4\" patternUnits=\"userSpaceOnUse\" "
	    "patternTransform=\"rotate(45)\"><rect class=\"hatch\" width=\"1.5\" height=\"4\"/></pattern></defs>\n"
	    "<rect class=\"page\" width=\"100%%\" height=\"100%%\"/>\n",
	    width, height, width, height, XmlName(title).c_str(), FONT, BOLD);
}

void Printf(Svg &svg, const char *format, ...)
{
	va_list arguments;
	va_start(arguments, format);
	if (svg.text == nullptr)
		std::vfprintf(svg.file, format, arguments);
	else {
		va_list again;
		va_copy(again, arguments);
		char line[512];
		int length = std::vsnprintf(line, sizeof line, format, arguments);
		if (length >= 0 && (size_t)length < sizeof line)
			svg.text->append(line, (size_t)length);
		else if (length >= 0) {
			size_t at = svg.text->size();
			svg.text->resize(at + (size_t)length + 1);
			std::vsnprintf(&(*svg.text)[at], (size_t)length + 1, format, again);
			svg.text->resize(at + (size_t)length);
		}
		va_end(again);
	}
	va_end(arguments);
}

// Each text carries an id, so one can be rendered alone and measured.
void Text(Svg &svg, double x, int y, const char *kind, const std::string &text)
{
	Printf(svg, "<text id=\"t%d\" x=\"%g\" y=\"%d\"%s%s%s>%s</text>\n", ++svg.texts, x, y,
	    kind != nullptr ? " class=\"" : "", kind != nullptr ? kind : "", kind != nullptr ? "\"" : "",
	    XmlName(text).c_str());
}

std::string Shown(const std::string &name)
{
	const double WIDEST = 480;
	std::string escaped = Escaped(name);
	if (Width(escaped, true) <= WIDEST)
		return escaped;
	std::string cut;
	double room = WIDEST - Width("\u2026", true), width = 0;
	for (char c : escaped) {
		// Cut between characters, never inside one: a character's width
		// is its first byte's.
		double more = Width(std::string(1, c), true);
		if (((unsigned char)c & 0xC0) != 0x80 && width + more > room)
			break;
		width += more;
		cut += c;
	}
	return cut + "\u2026";
}

void Caption(Svg &svg, int top, const std::string &name, const std::string &totals)
{
	std::string shown = Shown(name);
	Text(svg, MARGIN, top + 13, "name", shown);
	Text(svg, MARGIN + Width(shown, true) + 8, top + 13, "totals", totals);
}

double CaptionWidth(const std::string &name, const std::string &totals)
{
	return Width(Shown(name), true) + 8 + Width(totals);
}

double Legend(Svg *svg, int y, const std::string &label, const Scale &scale, const Unit &unit, bool no_log)
{
	double x = MARGIN;
	if (svg != nullptr)
		Text(*svg, x, y + 11, nullptr, label);
	x += Width(label) + 8;
	auto entry = [&](const char *kind, const std::string &range, const std::string &tip) {
		if (svg != nullptr) {
			std::fprintf(svg->file,
			    "<rect x=\"%g\" y=\"%d\" width=\"%d\" height=\"%d\" rx=\"2\" class=\"%s\">"
			    "<title>%s</title></rect>\n",
			    x, y + 2, CELL, CELL, kind, XmlName(tip).c_str());
			Text(*svg, x + CELL + 4, y + 11, nullptr, range);
		}
		x += ENTRY + Width(range);
	};
	if (no_log)
		entry("none", "no log", "no log: before the machine's first start");
	entry("s0", "0", std::string("0 ") + unit.many);
	for (int step = 1; step <= 4; step++) {
		if (!scale.drawn(step))
			continue;
		const char *kinds[] = {"s1", "s2", "s3", "s4"};
		std::string range = Range(scale, step);
		entry(kinds[step - 1], range, range + " " + (range == "1" ? unit.one : unit.many));
	}
	return x - 12 + MARGIN;
}

double LegendBound(const std::string &label, long most)
{
	std::string widest = Thousands(most) + DASH + Thousands(most);
	return MARGIN + Width(label) + 8 + ENTRY + Width("0") + 4 * (ENTRY + Width(widest)) - 12 + MARGIN;
}

Scale Scale::Fixed()
{
	return Scale{{1, 2, 3, 5}};
}

const double POWERS[3] = {0.25, 0.5, 0.75};

Scale Scale::Upto(long most)
{
	most = std::max(1L, most);
	std::vector<long> least = {1};
	for (double power : POWERS) {
		long at = std::max(least.back() + 1, std::lround(std::pow((double)most, power)));
		if (at <= most)
			least.push_back(at);
	}
	return Darkest(least, most);
}

Scale Scale::Of(std::vector<long> counts)
{
	counts.erase(std::remove(counts.begin(), counts.end(), 0L), counts.end());
	std::sort(counts.begin(), counts.end());
	if (counts.empty())
		return Upto(1);
	auto from = [&](long count) {  // the counts below count
		return (size_t)(std::lower_bound(counts.begin(), counts.end(), count) - counts.begin());
	};
	size_t n = counts.size();
	long darkest = counts.back();
	for (size_t i = 0; i < n; i++)
		if ((i == 0 || counts[i] > counts[i - 1]) && n - i <= n / 4) {
			darkest = counts[i];
			break;
		}
	// The busiest power of ten begins the darkest step, if it is not in one
	// below: a quarter of the counts or fewer.
	long top = 1;
	while (top <= counts.back() / 10)
		top *= 10;
	if (top >= 10 && top > darkest)
		darkest = top;
	std::vector<long> least = {counts.front()};
	if (darkest > counts.front())
		least.push_back(darkest);
	// Each power of ten below with counts below it and from it up to the
	// step above.
	long upper = darkest, power = 1;
	while (power <= darkest / 10)
		power *= 10;
	for (; power >= 10 && least.size() < 4; power /= 10)
		if (power > counts.front() && power < upper && from(power) < from(upper)) {
			least.insert(least.begin() + 1, power);
			upper = power;
		}
	// The step below the darkest with the most counts, split at its median.
	while (least.size() < 4) {
		size_t widest = 0, most = 0;
		for (size_t step = 0; step + 1 < least.size(); step++) {
			size_t low = from(least[step]), high = from(least[step + 1]);
			if (high > low && counts[low] < counts[high - 1] && high - low >= most) {
				widest = step + 1;
				most = high - low;
			}
		}
		if (most == 0)
			break;
		size_t low = from(least[widest - 1]), high = from(least[widest]);
		long split = counts[high - 1];
		for (size_t i = low + 1; i < high; i++)
			if (counts[i] > counts[i - 1] && high - i <= (high - low) / 2) {
				split = counts[i];
				break;
			}
		least.insert(least.begin() + (long)widest, split);
	}
	return Darkest(least, counts.back());
}

bool Scale::drawn(int step) const
{
	return least[step - 1] <= most && (step == 4 || least[step - 1] < least[step]);
}

long Scale::high(int step) const
{
	return step < 4 ? std::min(least[step] - 1, most) : most;
}

int Scale::step(long count) const
{
	if (count <= 0)
		return 0;
	int lowest = 4;
	for (int step = 4; step >= 1; step--)
		if (drawn(step)) {
			if (count >= least[step - 1])
				return step;
			lowest = step;
		}
	return lowest;
}

std::string Scale::Json() const
{
	std::string json = "[";
	for (int step = 1; step <= 4; step++) {
		if (!drawn(step))
			continue;
		long top = high(step);
		json += (json.size() > 1 ? ",[" : "[") + std::to_string(step) + "," + std::to_string(least[step - 1]) +
		    "," + (top == LONG_MAX ? std::string("null") : std::to_string(top)) + "]";
	}
	return json + "]";
}

std::string Short(Day day, bool year)
{
	Civil date = CivilOf(day);
	std::string text = MonthName(date.month) + " " + std::to_string(date.day);
	return year ? text + " " + std::to_string(date.year) : text;
}

std::string Span(Day first, Day last, bool year)
{
	return first == last ? Short(first, year) : Short(first, year) + " " + DASH + " " + Short(last, year);
}

std::string Clock(int hour, int minute)
{
	char text[16];
	std::snprintf(text, sizeof text, "%02d:%02d", hour, minute);
	return text;
}

std::string Who(const std::vector<Machine> &drawn, size_t fleet)
{
	return fleet == 1 && !drawn.empty() ? Shown(drawn[0].name) : Thousands((long long)fleet) + " machines";
}

std::string Told(size_t drawn, const Choice &choice)
{
	return Thousands((long long)choice.fleet) + " machines, the " + Thousands((long long)drawn) + " " + choice.how +
	    " drawn; " + Thousands((long long)(choice.fleet - drawn)) + " not drawn: list them with --machines";
}

std::string NeverLine(const std::vector<std::string> &never, double width)
{
	std::string line = Plural((long)never.size(), "machine") + " never started: ";
	size_t named = 0;
	auto rest = [&](size_t n) {
		return n == never.size() ? std::string() :
					   (n > 0 ? ", " : "") + std::string("\u2026 and ") +
			Thousands((long long)(never.size() - n)) + " more";
	};
	std::string names;
	while (named < never.size()) {
		std::string more = names + (named > 0 ? ", " : "") + Shown(never[named]);
		if (Width(line + more + rest(named + 1)) > width)
			break;
		names = more;
		named++;
	}
	return line + names + rest(named);
}

Frame::Frame(FILE *out, Day first, Day last, const std::vector<Machine> &machines, const Choice &choice)
    : svg{out}, first(first), last(last), machines(machines), fleet_size(choice.fleet), choice(choice),
      fleet(choice.fleet > 1), told(machines.size() < choice.fleet), never(told && !choice.never.empty())
{}

double Frame::NotesWidth() const
{
	double width = told ? Width(Told(machines.size(), choice)) : 0;
	return never ? std::max(width, Width(NeverLine(choice.never, 0))) : width;
}

void Frame::Begin(int width, int height, const std::string &heading)
{
	Head(svg.file, width, height, heading);
	Text(svg, MARGIN, MARGIN + 12, "heading", heading);
}

void Frame::Notes(int legends, int width)
{
	int y = MARGIN + (1 + legends) * LINE + 11;
	if (told)
		Text(svg, MARGIN, y, nullptr, Told(machines.size(), choice));
	if (never)
		Text(svg, MARGIN, y + LINE, nullptr, NeverLine(choice.never, width - 2 * MARGIN));
}
