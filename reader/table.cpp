// The three formats of a table.
#include "table.h"

#include <algorithm>
#include <cstdio>

#include <nlohmann/json.hpp>

namespace {

// RFC 4180: a field with a comma, a quote or a line end goes in quotes.
std::string CsvField(const std::string &text)
{
	if (text.find_first_of(",\"\r\n") == std::string::npos)
		return text;
	std::string quoted = "\"";
	for (char c : text) {
		if (c == '"')
			quoted += '"';
		quoted += c;
	}
	return quoted + "\"";
}

}  // namespace

std::string JsonString(const std::string &text)
{
	// Printable ASCII but a quote and a backslash stands as it is.
	if (std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; }))
		return "\"" + text + "\"";
	return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

size_t TextWidth(const char *text, size_t length)
{
	size_t width = 0;
	for (size_t i = 0; i < length; i++)
		width += ((unsigned char)text[i] & 0xC0) != 0x80;
	return width;
}

Table::Table(FILE *out, Format format, std::vector<Column> columns)
    : out_(out), format_(format), columns_(std::move(columns))
{
	if (format_ == Format::Json)
		return;
	for (size_t i = 0; i < columns_.size(); i++) {
		std::string name = columns_[i].name;
		if (format_ == Format::Csv) {
			line_ += (i > 0 ? "," : "") + name;
			continue;
		}
		for (char &c : name)
			c = c == '_' ? ' ' : c;
		line_ += (i > 0 ? "  " : "") + name;
		if (i + 1 < columns_.size() && name.size() < columns_[i].width)
			line_.append(columns_[i].width - name.size(), ' ');
	}
	line_ += '\n';
	std::fputs(line_.c_str(), out_);
}

std::string Table::name(const std::string &machine) const
{
	std::string escaped = Escaped(machine);
	return format_ == Format::Json ? JsonString(escaped) : format_ == Format::Csv ? CsvField(escaped) : escaped;
}

bool Table::row(const Cell *cells, size_t count)
{
	line_.clear();
	format(cells, count, line_);
	std::fwrite(line_.data(), 1, line_.size(), out_);
	return !std::ferror(out_);
}

void Table::format(const Cell *cells, size_t count, std::string &line) const
{
	if (format_ == Format::Json)
		line += '{';
	size_t i = 0;
	for (const Cell *cell_at = cells; cell_at < cells + count; cell_at++) {
		const Cell &cell = *cell_at;
		const Column &column = columns_[i++];
		if (i > 1)
			line += format_ == Format::Text ? "  " : ",";
		if (format_ == Format::Json)
			line.append("\"").append(column.name).append("\":");
		size_t from = line.size();
		bool quoted = format_ == Format::Json && (cell.kind == Cell::Text || cell.kind == Cell::Start);
		if (quoted)
			line += '"';
		char text[MOMENT_TEXT];
		switch (cell.kind) {
		case Cell::Name:
		case Cell::Text: line += *cell.text; break;
		case Cell::Number:
			std::snprintf(text, sizeof text, "%lld", cell.number);
			line += text;
			break;
		case Cell::Start:
			if (format_ == Format::Text)
				line.append(DayName(cell.weekday)).append(" ");
			MomentText(cell.number, format_ == Format::Text ? ' ' : 'T', text);
			line += text;
			break;
		case Cell::Flag:
			line += format_ == Format::Text ? (cell.number ? "yes" : "") : cell.number ? "true" : "false";
			break;
		case Cell::Nothing:
			line += format_ == Format::Text ? cell.word : format_ == Format::Json ? "null" : "";
			break;
		}
		if (quoted)
			line += '"';
		if (format_ == Format::Text && i < columns_.size()) {
			size_t width = TextWidth(line.data() + from, line.size() - from);
			if (width < column.width)
				line.append(column.width - width, ' ');
		}
	}
	line += format_ == Format::Json ? "}\n" : "\n";
}
