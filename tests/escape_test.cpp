// Names as every output escapes them: each kind of character that could
// act on a terminal or a page, or is no text, written as an escape and
// read back as itself; no two names alike; and one machine's name the
// same in the text table, CSV, JSON, the metrics and the report page.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "escape.h"
#include "reader_helpers.h"

namespace {

// The bytes an escaped text stands for, read as a person would read it;
// false where it holds what the escaping never writes.
bool Unescape(const std::string &text, std::string &bytes)
{
	auto hex = [&](size_t at, size_t digits, unsigned &value) {
		if (at + digits > text.size())
			return false;
		value = 0;
		for (size_t i = at; i < at + digits; i++) {
			char c = text[i];
			if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
				return false;
			value = value * 16 + (c <= '9' ? c - '0' : c - 'a' + 10);
		}
		return true;
	};
	bytes.clear();
	for (size_t i = 0; i < text.size(); i++) {
		if (text[i] != '\\') {
			bytes += text[i];
			continue;
		}
		if (++i == text.size())
			return false;
		unsigned value;
		switch (text[i]) {
		case '\\': bytes += '\\'; break;
		case 'n': bytes += '\n'; break;
		case 'r': bytes += '\r'; break;
		case 't': bytes += '\t'; break;
		case 'x':
			if (!hex(i + 1, 2, value))
				return false;
			bytes += (char)value;
			i += 2;
			break;
		case 'u':
			// Three bytes from U+0800 up (surrogates among them), two below.
			if (!hex(i + 1, 4, value))
				return false;
			if (value < 0x800) {
				bytes += (char)(0xC0 | value >> 6);
			} else {
				bytes += (char)(0xE0 | value >> 12);
				bytes += (char)(0x80 | (value >> 6 & 0x3F));
			}
			bytes += (char)(0x80 | (value & 0x3F));
			i += 4;
			break;
		default: return false;
		}
	}
	return true;
}

// Whether text is UTF-8 in its shortest form, without a surrogate, a C0 or
// C1 control, DEL or a bidirectional control: what a terminal and a page
// show as it is.
bool Clean(const std::string &text)
{
	for (size_t i = 0; i < text.size();) {
		unsigned char c = text[i];
		size_t length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
		if (length == 0 || i + length > text.size())
			return false;
		unsigned point = length == 1 ? c : c & (0x7F >> length);
		for (size_t k = 1; k < length; k++) {
			unsigned char more = text[i + k];
			if ((more & 0xC0) != 0x80)
				return false;
			point = point << 6 | (more & 0x3F);
		}
		const unsigned least[] = {0, 0, 0x80, 0x800, 0x10000};
		if (point < least[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
			return false;
		if (point < 0x20 || (point >= 0x7F && point <= 0x9F) || (point >= 0x202A && point <= 0x202E) ||
		    (point >= 0x2066 && point <= 0x2069))
			return false;
		i += length;
	}
	return true;
}

TEST(Escaped, EachKindOfCharacter)
{
	struct Case {
		std::string text, escaped;
	} cases[] = {
	    {"", ""},
	    {"office-pc", "office-pc"},
	    {"lab, \"east\" & <co>", "lab, \"east\" & <co>"},
	    {"B\xc3\xbcro", "B\xc3\xbcro"},  // Büro in UTF-8
	    {"\xe5\xb7\xa5\xe4\xbd\x9c", "\xe5\xb7\xa5\xe4\xbd\x9c"},  // CJK
	    {"pc\xf0\x9f\x98\x80", "pc\xf0\x9f\x98\x80"},  // past the BMP
	    {"\xef\xbf\xbd", "\xef\xbf\xbd"},  // U+FFFD is a character like any
	    {"\xc2\xa0\xe2\x80\xaf\xe2\x81\xaa", "\xc2\xa0\xe2\x80\xaf\xe2\x81\xaa"},  // U+00A0, U+202F, U+206A
	    {"\xed\x9f\xbf", "\xed\x9f\xbf"},  // U+D7FF, below the surrogates
	    // The escape character itself, and what only looks like an escape.
	    {"back\\slash", "back\\\\slash"},
	    {"pc\\x1b", "pc\\\\x1b"},
	    {"pc\x1b", "pc\\x1b"},
	    {"\\u202e", "\\\\u202e"},
	    // C0 controls and DEL.
	    {"two\nlines", "two\\nlines"},
	    {"a\rb\tc", "a\\rb\\tc"},
	    {std::string("nul\0!", 5), "nul\\x00!"},
	    {"\x01\x1f\x7f", "\\x01\\x1f\\x7f"},
	    {"zz\r\x1b[2K", "zz\\r\\x1b[2K"},
	    // C1 controls: CSI, OSC and the ends of the range.
	    {"mm\xc2\x9b" "2J", "mm\\u009b2J"},
	    {"\xc2\x9d" "0;x\xc2\x9c", "\\u009d0;x\\u009c"},
	    {"\xc2\x80\xc2\x9f", "\\u0080\\u009f"},
	    // Bidirectional embeddings, overrides and isolates.
	    {"gpj.\xe2\x80\xae" "exe", "gpj.\\u202eexe"},
	    {"\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad", "\\u202a\\u202b\\u202c\\u202d"},
	    {"\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9", "\\u2066\\u2067\\u2068\\u2069"},
	    // Bytes that are not UTF-8, a byte at a time.
	    {"B\xfcro", "B\\xfcro"},
	    {"\x80\xbf\xfe\xff", "\\x80\\xbf\\xfe\\xff"},
	    {"pc\xc3", "pc\\xc3"},  // cut short at the end
	    {"pc\xe2\x82", "pc\\xe2\\x82"},
	    {"\xf0\x9f\x98", "\\xf0\\x9f\\x98"},
	    {"\xe2\x82x", "\\xe2\\x82x"},  // cut short by a letter
	    {"\xc3\xc3\xbc", "\\xc3\xc3\xbc"},  // a lead, then a whole character
	    {"\xc0\xaf", "\\xc0\\xaf"},  // overlong forms
	    {"\xc1\xbf", "\\xc1\\xbf"},
	    {"\xe0\x80\xaf", "\\xe0\\x80\\xaf"},
	    {"\xf0\x80\x80\xaf", "\\xf0\\x80\\x80\\xaf"},
	    {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // past U+10FFFF
	    {"\xf5\x80\x80\x80", "\\xf5\\x80\\x80\\x80"},
	    // Surrogates as generalized UTF-8 writes a lone one.
	    {"pc\xed\xa0\x80", "pc\\ud800"},
	    {"\xed\xb0\x81!", "\\udc01!"},
	    {"\xed\xbf\xbf", "\\udfff"},
	    {"\xed\xa0\xbd\xed\xb8\x80", "\\ud83d\\ude00"},  // a pair, each its own
	    {"\xed\xa0", "\\xed\\xa0"},  // cut short
	    {"\xed\xa0x", "\\xed\\xa0x"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::PrintToString(c.text));
		std::string escaped = Escaped(c.text);
		EXPECT_EQ(escaped, c.escaped);
		std::string back;
		EXPECT_TRUE(Unescape(escaped, back) && back == c.text) << back;
		EXPECT_TRUE(Clean(escaped));
	}
}

// No two texts give one escaped text, and none gives a control, a
// bidirectional control or a byte that is no UTF-8: every text of one and
// two bytes, those of three from the bytes where the forms change, and
// random ones of four to eight bytes, read back as themselves.
TEST(Escaped, OneToOneAndClean)
{
	std::vector<std::string> texts;
	for (int a = 0; a < 256; a++) {
		texts.push_back(std::string(1, (char)a));
		for (int b = 0; b < 256; b++)
			texts.push_back({(char)a, (char)b});
	}
	const unsigned char edges[] = {0x00, 0x09, 0x0A, 0x0D, 0x1B, 0x1F, 0x20, '0', '2', '9', 'a', 'f', 'n', 'u', 'x',
	    '\\', 0x7E, 0x7F, 0x80, 0x81, 0x9B, 0x9F, 0xA0, 0xA6, 0xA9, 0xAA, 0xAE, 0xAF, 0xBF, 0xC0, 0xC1, 0xC2, 0xC3,
	    0xDF, 0xE0, 0xE2, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
	for (unsigned char a : edges)
		for (unsigned char b : edges)
			for (unsigned char c : edges)
				texts.push_back({(char)a, (char)b, (char)c});
	std::mt19937 random(20261231);
	for (int i = 0; i < 100000; i++) {
		std::string text(4 + random() % 5, '\0');
		for (char &c : text)
			c = random() % 2 ? (char)edges[random() % sizeof edges] : (char)(random() % 256);
		texts.push_back(text);
	}
	std::set<std::string> inputs(texts.begin(), texts.end()), outputs;
	size_t bad = 0;
	for (const std::string &text : inputs) {
		std::string escaped = Escaped(text), back;
		outputs.insert(escaped);
		if (!Clean(escaped) || !Unescape(escaped, back) || back != text) {
			if (bad++ < 10)
				ADD_FAILURE() << testing::PrintToString(text) << " -> " << testing::PrintToString(escaped);
		}
	}
	EXPECT_EQ(bad, 0u);
	EXPECT_EQ(outputs.size(), inputs.size());
}

// The quoting of each format taken off again.
std::string CsvFirstField(const std::string &line)
{
	if (line.empty() || line[0] != '"')
		return line.substr(0, line.find(','));
	std::string field;
	for (size_t i = 1; i < line.size(); i++) {
		if (line[i] == '"' && (i + 1 == line.size() || line[i + 1] != '"'))
			break;
		field += line[i];
		i += line[i] == '"';
	}
	return field;
}

std::string LabelText(const std::string &quoted)
{
	std::string text;
	for (size_t i = 0; i < quoted.size(); i++) {
		if (quoted[i] == '\\' && i + 1 < quoted.size()) {
			char c = quoted[++i];
			text += c == 'n' ? '\n' : c;
		} else {
			text += quoted[i];
		}
	}
	return text;
}

std::string XmlText(std::string text)
{
	for (auto [entity, c] : std::vector<std::pair<std::string, std::string>>{
		 {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}})
		for (size_t at = 0; (at = text.find(entity, at)) != std::string::npos; at += c.size())
			text.replace(at, entity.size(), c);
	return text;
}

std::vector<std::string> Lines(const std::string &text)
{
	std::vector<std::string> lines;
	for (size_t from = 0, to; from < text.size(); from = to + 1) {
		to = text.find('\n', from);
		if (to == std::string::npos)
			to = text.size();
		lines.push_back(text.substr(from, to - from));
	}
	return lines;
}

std::vector<std::string> Sorted(std::vector<std::string> names)
{
	std::sort(names.begin(), names.end());
	return names;
}

class EscapedNames : public LogFolder {};

// A fleet whose machines chose their folders' names to act on whoever
// reads them: each name reads the same, escaped, in every output, once its
// format's own quoting is taken off.
TEST_F(EscapedNames, OneNameReadsAlikeInEveryOutput)
{
	const std::vector<std::string> raw = {"B\xfcro", "B\xc3\xbcro", "two\nlines", "mm\xc2\x9b" "2J",
	    "zz\r\x1b[2K", "pc\x1b", "pc\\x1b", "gpj.\xe2\x80\xae" "exe", "say \"hi\" & <b>", "sur\xed\xb0\x81"};
	std::vector<std::string> expected;
	mkdir(dir.file("fleet").c_str(), 0755);
	for (const std::string &name : raw) {
		Log("fleet/" + name, PC1);
		expected.push_back(Escaped(name));
	}
	expected = Sorted(expected);
	ASSERT_EQ(std::set<std::string>(expected.begin(), expected.end()).size(), raw.size());

	auto run = [&](const std::vector<std::string> &args) {
		Output out = Startlog(dir.path(), args);
		EXPECT_EQ(out.status, 0) << out.err;
		return out.out;
	};
	std::vector<std::string> text, csv, json, metrics, data, plain, cells;
	std::vector<std::string> text_lines = Lines(run({"--machines", "fleet"}));
	for (size_t i = 1; i < text_lines.size(); i++) {
		std::string name = text_lines[i].substr(0, text_lines[i].find("  "));
		text.push_back(name.substr(0, name.find_last_not_of(' ') + 1));
	}
	std::vector<std::string> csv_lines = Lines(run({"--machines", "--format=csv", "fleet"}));
	for (size_t i = 1; i < csv_lines.size(); i++)
		csv.push_back(CsvFirstField(csv_lines[i]));
	for (const std::string &line : Lines(run({"--machines", "--format=json", "fleet"})))
		json.push_back(nlohmann::json::parse(line).at("machine").get<std::string>());
	for (const std::string &line : Lines(run({"--format=prometheus", "fleet"}))) {
		if (line.rfind("tarvel_starts_total{", 0) != 0)
			continue;
		size_t from = line.find("machine=\"") + 9, to = line.rfind("\"}");
		metrics.push_back(LabelText(line.substr(from, to - from)));
	}
	run({"--report=page.html", "fleet"});
	std::string page = ReadFile(dir.file("page.html"));
	const std::string head = "<script type=\"application/json\" id=\"data\">\n";
	size_t from = page.find(head) + head.size();
	nlohmann::json page_data = nlohmann::json::parse(page.substr(from, page.find("</script>", from) - from));
	for (const nlohmann::json &row : page_data.at("rows"))
		data.push_back(row.at(0).get<std::string>());
	const std::string tr = "<tr data-machine=\"";
	for (size_t at = 0; (at = page.find(tr, at)) != std::string::npos;) {
		at += tr.size();
		size_t end = page.find('"', at);
		plain.push_back(XmlText(page.substr(at, end - at)));
		size_t cell = page.find("<td>", end) + 4;
		cells.push_back(XmlText(page.substr(cell, page.find("</td>", cell) - cell)));
	}

	EXPECT_EQ(Sorted(text), expected);
	EXPECT_EQ(Sorted(csv), expected);
	EXPECT_EQ(Sorted(json), expected);
	EXPECT_EQ(Sorted(metrics), expected);
	EXPECT_EQ(Sorted(data), expected);
	EXPECT_EQ(Sorted(plain), expected);
	EXPECT_EQ(Sorted(cells), expected);
	for (const std::string &name : expected)
		EXPECT_TRUE(Clean(name)) << name;
}

// A log that cannot be read, a pipe in a log's place, is named on the page
// by its path, escaped.
TEST_F(EscapedNames, ThePagesUnreadablePathsEscaped)
{
	mkdir(dir.file("share").c_str(), 0755);
	Log("share/ok", PC1);
	std::string folder = "share/lost\x1b[8m\xe2\x80\xae";
	mkdir(dir.file(folder).c_str(), 0755);
	ASSERT_EQ(mkfifo(dir.file(folder + "/StartLog.txt").c_str(), 0644), 0);
	// The page is made, and the run says a log was not read.
	Output run = Startlog(dir.path(), {"--report=page.html", "share"});
	EXPECT_NE(run.status, 0) << run.err;
	std::string page = ReadFile(dir.file("page.html"));
	EXPECT_NE(page.find("<code>share/lost\\x1b[8m\\u202e/StartLog.txt</code>"), std::string::npos) << page;
	EXPECT_EQ(page.find('\x1b'), std::string::npos);
	EXPECT_EQ(page.find("\xe2\x80\xae"), std::string::npos);
}

}  // namespace
