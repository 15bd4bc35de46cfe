// Tables on standard output, written one way for text, CSV and JSON
// Lines: a header (none in JSON), then a row at a time.
#ifndef STARTLOG_TABLE_H
#define STARTLOG_TABLE_H

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "date.h"
#include "escape.h"

enum class Format { Text, Csv, Json };

// A column: its name as CSV and JSON give it (text says it with spaces
// for underscores), and the width text pads it to, but for the last.
struct Column {
	const char *name;
	size_t width = 0;
};

// One field of a row.
struct Cell {
	enum Kind { Name, Text, Number, Start, Flag, Nothing } kind;
	const std::string *text = nullptr;  // a Name as name() gave it, a Text
	long long number = 0;               // a Number, a Start's moment, a Flag
	int weekday = 0;                    // a Start's, which text shows
	const char *word = "";              // what text shows for Nothing

	static Cell Named(const std::string &name) { return {Name, &name}; }
	static Cell Plain(const std::string &text) { return {Text, &text}; }
	static Cell Count(long long number) { return {Number, nullptr, number}; }
	static Cell At(Moment moment, int weekday) { return {Start, nullptr, moment, weekday}; }
	static Cell Yes(bool flag) { return {Flag, nullptr, flag}; }
	// Nothing to tell: empty in CSV, null in JSON, the word in text.
	static Cell None(const char *word) { return {Nothing, nullptr, 0, 0, word}; }
};

class Table {
public:
	// Writes the header to out.
	Table(FILE *out, Format format, std::vector<Column> columns);
	// A machine's name as the format writes it: Escaped, then quoted as
	// CSV or JSON quotes it.
	std::string name(const std::string &machine) const;
	// False once a write has failed.
	bool row(const Cell *cells, size_t count);
	bool row(std::initializer_list<Cell> cells) { return row(cells.begin(), cells.size()); }
	// A row's line, added to line, for rows made apart and written in
	// turn; safe on several threads at once.
	void format(const Cell *cells, size_t count, std::string &line) const;

private:
	FILE *out_;
	Format format_;
	std::vector<Column> columns_;
	std::string line_;
};

// Text as a JSON string, bytes that are not UTF-8 as U+FFFD.
std::string JsonString(const std::string &text);
// The characters of text on a line, as UTF-8 counts them: the bytes that
// do not continue a character.
size_t TextWidth(const char *text, size_t length);
inline size_t TextWidth(const std::string &text)
{
	return TextWidth(text.data(), text.size());
}

#endif
