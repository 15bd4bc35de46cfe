// The one escaping of names and paths.
#include "escape.h"

#include <algorithm>
#include <cstdio>

namespace {

// Whether a byte is other than printable ASCII, or is the backslash: only
// a text with one needs a look a character at a time.
bool Notable(unsigned char c)
{
	return c < 0x20 || c >= 0x7F || c == '\\';
}

void Hex(std::string &out, const char *form, unsigned value)
{
	char escape[8];
	std::snprintf(escape, sizeof escape, form, value);
	out += escape;
}

// The code point of a UTF-8 character of length bytes.
unsigned CodePoint(const unsigned char *text, size_t length)
{
	static const unsigned char LEAD[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
	unsigned point = text[0] & LEAD[length];
	for (size_t i = 1; i < length; i++)
		point = point << 6 | (text[i] & 0x3F);
	return point;
}

bool Bidirectional(unsigned point)
{
	return (point >= 0x202A && point <= 0x202E) || (point >= 0x2066 && point <= 0x2069);
}

// A surrogate as generalized UTF-8 writes it: ED A0..BF 80..BF.
bool Surrogate(const unsigned char *text, size_t left)
{
	return left >= 3 && text[0] == 0xED && text[1] >= 0xA0 && text[1] <= 0xBF && (text[2] & 0xC0) == 0x80;
}

}  // namespace

size_t Utf8Length(const unsigned char *text, size_t left)
{
	unsigned char c = text[0];
	size_t length = c < 0x80   ? 1 :
	    c >= 0xC2 && c <= 0xDF ? 2 :
	    c >= 0xE0 && c <= 0xEF ? 3 :
	    c >= 0xF0 && c <= 0xF4 ? 4 :
				     0;
	if (length == 0 || length > left)
		return 0;
	for (size_t i = 1; i < length; i++)
		if ((text[i] & 0xC0) != 0x80)
			return 0;
	// Overlong forms, surrogates and code points past U+10FFFF.
	if ((c == 0xE0 && text[1] < 0xA0) || (c == 0xED && text[1] > 0x9F) || (c == 0xF0 && text[1] < 0x90) ||
	    (c == 0xF4 && text[1] > 0x8F))
		return 0;
	return length;
}

std::string Escaped(std::string_view text)
{
	const unsigned char *bytes = reinterpret_cast<const unsigned char *>(text.data());
	if (std::none_of(bytes, bytes + text.size(), Notable))
		return std::string(text);
	std::string out;
	out.reserve(text.size() + 8);
	for (size_t i = 0; i < text.size();) {
		unsigned char c = bytes[i];
		size_t left = text.size() - i;
		if (c < 0x80) {
			switch (c) {
			case '\\': out += "\\\\"; break;
			case '\n': out += "\\n"; break;
			case '\r': out += "\\r"; break;
			case '\t': out += "\\t"; break;
			default:
				if (c < 0x20 || c == 0x7F)
					Hex(out, "\\x%02x", c);
				else
					out += (char)c;
			}
			i++;
			continue;
		}
		size_t length = Utf8Length(bytes + i, left);
		if (length == 0 && Surrogate(bytes + i, left)) {
			Hex(out, "\\u%04x", CodePoint(bytes + i, 3));
			i += 3;
			continue;
		}
		if (length == 0) {
			Hex(out, "\\x%02x", c);
			i++;
			continue;
		}
		unsigned point = CodePoint(bytes + i, length);
		if ((point >= 0x80 && point <= 0x9F) || Bidirectional(point))
			Hex(out, "\\u%04x", point);
		else
			out.append(text.substr(i, length));
		i += length;
	}
	return out;
}
