// Reading an inventory as directories export it.
#include "inventory.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "escape.h"

namespace {

// An inventory's text, a line at a time, as UTF-8: the file may be UTF-8
// with or without its byte order mark, or UTF-16 of either order with
// its mark, converted as it is read, with CR LF or LF line ends.
class InventoryText {
public:
	InventoryText(FILE *file, const std::string &path) : file_(file), path_(path)
	{
		int c;
		while (pending_.size() < 3 && (c = std::getc(file_)) != EOF)
			pending_ += (char)c;
		if (pending_.compare(0, 3, "\xEF\xBB\xBF") == 0)
			at_ = 3;
		else if (pending_.compare(0, 2, "\xFF\xFE") == 0 || pending_.compare(0, 2, "\xFE\xFF") == 0) {
			utf16_ = pending_[0] == '\xFF' ? Order::Little : Order::Big;
			at_ = 2;
		}
	}

	// The next line without its line end into line, false at the end of
	// the file.  Throws a Failure for a file that is not such text, and
	// one saying too_long for a line over most bytes.
	bool Next(std::string &line, size_t most, const char *too_long)
	{
		line.clear();
		bool any = false;
		for (;;) {
			char32_t code = utf16_ == Order::None ? Byte() : Unit();
			if (code == END)
				break;
			any = true;
			if (code == '\n')
				break;
			if (code == 0)
				throw Failure(
				    Where(utf16_ == Order::None ? "not UTF-8: byte 0x00" : "not UTF-16: a NUL"));
			if (utf16_ == Order::None)
				line += (char)code;
			else
				Append(line, code);
			if (line.size() > most)
				throw Failure(path_ + ": " + too_long);
		}
		if (!any)
			return false;
		if (utf16_ == Order::None)
			for (size_t at = 0; at < line.size();) {
				size_t length = Utf8Length((const unsigned char *)line.data() + at, line.size() - at);
				if (length == 0)
					throw Failure(Where("not UTF-8: byte " + Hex((unsigned char)line[at])));
				at += length;
			}
		number_++;
		if (!line.empty() && line.back() == '\r')
			line.pop_back();
		return true;
	}

	// The number of the line Next gave last, from 1.
	size_t number() const { return number_; }

private:
	static constexpr char32_t END = 0xFFFFFFFF;  // no more of the file
	enum class Order { None, Little, Big };

	std::string Where(const std::string &what) const
	{
		return path_ + ": " + what + " on line " + std::to_string(number_ + 1);
	}

	static std::string Hex(unsigned value)
	{
		char text[8];
		std::snprintf(text, sizeof text, value > 0xFF ? "0x%04x" : "0x%02x", value);
		return text;
	}

	char32_t Byte()
	{
		if (at_ < pending_.size())
			return (unsigned char)pending_[at_++];
		int c = std::getc(file_);
		return c == EOF ? END : (char32_t)c;
	}

	// A UTF-16 character: a code unit, or a pair of surrogates as one.
	char32_t Unit()
	{
		char32_t first = Half(true);
		if (first == END || first < 0xD800 || first > 0xDFFF)
			return first;
		if (first > 0xDBFF)
			throw Failure(Where("not UTF-16: a lone surrogate " + Hex(first)));
		char32_t second = Half(false);
		if (second == END || second < 0xDC00 || second > 0xDFFF)
			throw Failure(Where("not UTF-16: a lone surrogate " + Hex(first)));
		return 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00);
	}

	char32_t Half(bool may_end)
	{
		char32_t a = Byte();
		if (a == END && may_end)
			return END;
		char32_t b = a == END ? END : Byte();
		if (b == END)
			throw Failure(Where(a == END ? "not UTF-16: a lone surrogate at the end" :
						       "not UTF-16: an odd byte " + Hex(a) + " at the end"));
		return utf16_ == Order::Little ? a | b << 8 : a << 8 | b;
	}

	static void Append(std::string &line, char32_t code)
	{
		if (code < 0x80) {
			line += (char)code;
		} else if (code < 0x800) {
			line += (char)(0xC0 | code >> 6);
			line += (char)(0x80 | (code & 0x3F));
		} else if (code < 0x10000) {
			line += (char)(0xE0 | code >> 12);
			line += (char)(0x80 | (code >> 6 & 0x3F));
			line += (char)(0x80 | (code & 0x3F));
		} else {
			line += (char)(0xF0 | code >> 18);
			line += (char)(0x80 | (code >> 12 & 0x3F));
			line += (char)(0x80 | (code >> 6 & 0x3F));
			line += (char)(0x80 | (code & 0x3F));
		}
	}

	FILE *file_;
	const std::string &path_;
	std::string pending_;  // the first bytes, read to find a byte order mark
	size_t at_ = 0;
	Order utf16_ = Order::None;
	size_t number_ = 0;
};

// The longest line of a list of names, and of a CSV export's record.
const size_t MOST_NAME_LINE = 4094, MOST_RECORD = 1 << 20;

std::string_view Trim(std::string_view text)
{
	size_t from = text.find_first_not_of(" \t"), to = text.find_last_not_of(" \t");
	return from == std::string_view::npos ? std::string_view() : text.substr(from, to - from + 1);
}

// A CSV record's fields: commas between, a value in double quotes with ""
// for a quote inside.  False when a quote is still open at the end, the
// record going on past the line's end.
bool CsvFields(std::string_view record, std::vector<std::string> &fields)
{
	fields.assign(1, "");
	bool quoted = false;
	for (size_t at = 0; at < record.size(); at++) {
		char c = record[at];
		if (quoted && c == '"' && at + 1 < record.size() && record[at + 1] == '"')
			fields.back() += c, at++;
		else if (c == '"')
			quoted = !quoted;
		else if (c == ',' && !quoted)
			fields.emplace_back();
		else
			fields.back() += c;
	}
	return !quoted;
}

// When a list's first line is a CSV export's header, the column of the
// machines' names: the one called Name, in any case, among several, or
// the only one when quoted.
std::optional<size_t> NameColumn(std::string_view line)
{
	if (line.size() == 6 && line.front() == '"' && line.back() == '"' &&
	    Folded(std::string(line.substr(1, 4))) == "name")
		return 0;
	std::vector<std::string> fields;
	if (!CsvFields(line, fields) || fields.size() < 2)
		return std::nullopt;
	for (size_t column = 0; column < fields.size(); column++)
		if (Folded(std::string(Trim(fields[column]))) == "name")
			return column;
	return std::nullopt;
}

}  // namespace

void Inventory::read(const std::string &path)
{
	FILE *file = path == "-" ? stdin : host::Open(path, "rb");
	if (file == nullptr)
		throw Failure(SystemError(path, errno));
	std::unique_ptr<FILE, int (*)(FILE *)> closed(file, [](FILE *f) { return f == stdin ? 0 : std::fclose(f); });
	InventoryText text(file, path);
	const char *const name_too_long = "a line too long for a machine's name";
	bool first = true;
	std::optional<size_t> column;  // of the names, in a CSV export
	std::string line;
	std::vector<std::string> fields;
	while (text.Next(
	    line, first || column ? MOST_RECORD : MOST_NAME_LINE, column ? "a record too long" : name_too_long)) {
		std::string_view name = Trim(line);
		if (name.empty() || name.front() == '#')
			continue;
		if (first) {
			first = false;
			if ((column = NameColumn(name)))
				continue;
			if (line.size() > MOST_NAME_LINE)
				throw Failure(path + ": " + name_too_long);
		}
		std::string machine;
		if (column) {
			size_t from = text.number();
			std::string record = line;
			while (!CsvFields(record, fields)) {
				if (!text.Next(line, record.size() < MOST_RECORD ? MOST_RECORD - record.size() : 0,
					"a record too long"))
					throw Failure(path + ": a quote not closed, from line " + std::to_string(from));
				record += '\n';
				record += line;
			}
			if (fields.size() <= *column)
				throw Failure(path + ": no Name value on line " + std::to_string(from));
			machine = Trim(fields[*column]);
		} else if (name.front() == '"' && CsvFields(name, fields) && fields.size() == 1) {
			machine = Trim(fields[0]);
		} else {
			machine = name;
		}
		if (!machine.empty() && folded_.insert(Folded(machine)).second)
			names_.push_back(std::move(machine));
	}
	if (std::ferror(file))
		throw Failure(SystemError(path, errno));
}

bool Inventory::holds(const std::string &machine) const
{
	return folded_.count(Folded(machine)) > 0;
}

void Inventory::AddUnseen(std::vector<Input> &inputs) const
{
	if (names_.empty())
		return;
	std::unordered_set<std::string> seen;
	for (const Input &input : inputs)
		seen.insert(Folded(input.machine));
	for (const std::string &name : names_)
		if (seen.count(Folded(name)) == 0)
			inputs.push_back({"", name, true});
}
