// Naming the logs and opening them.
#include "fleet.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <numeric>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>

#include "escape.h"
#include "host.h"
#include "logline.h"

namespace {

// The path without the separators that end it, but for a root's own.
std::string Trimmed(std::string path)
{
	while (path.size() > 1 && host::IsSeparator(path.back()) && path[path.size() - 2] != ':')
		path.pop_back();
	return path;
}

}  // namespace

std::string FolderName(const std::string &path)
{
	// The last folder of the path as written, or when the path has none,
	// or it is "." or "..", that folder's real name.
	size_t slash = host::LastSeparator(path);
	std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : Trimmed(path.substr(0, slash + 1));
	size_t last_slash = host::LastSeparator(folder);
	std::string last = last_slash == std::string::npos ? folder : folder.substr(last_slash + 1);
	if (!last.empty() && last != "." && last != ".." && last.back() != ':')
		return last;
	std::string real = host::RealPath(folder);
	if (real.empty())
		return folder;
	size_t real_slash = host::LastSeparator(real);
	return real_slash == std::string::npos || real_slash + 1 == real.size() ? real : real.substr(real_slash + 1);
}

namespace {

bool IsFolder(const std::string &path)
{
	host::Status status;
	return host::Look(path, status) && status.kind == host::Kind::Folder;
}

using host::Entry;

// The entries of a folder in name order, with types when asked.  False,
// errno set, when it cannot be listed.
bool Listed(const std::string &folder, size_t theirs, std::vector<Entry> &entries, bool types)
{
	if (!host::List(folder, theirs, entries, types))
		return false;
	std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.name < b.name; });
	return true;
}

std::string Folded(std::string name)
{
	for (char &c : name)
		c = c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c;
	return name;
}

// The logs among a folder's entries: StartLog.txt in any case, whatever
// kind of file (one that is no regular file is said when it is read).
std::vector<std::string> LogsAmong(const std::string &folder, const std::vector<Entry> &entries)
{
	std::vector<std::string> logs;
	for (const Entry &entry : entries)
		if (Folded(entry.name) == Folded(LOG_NAME))
			logs.push_back(host::Join(folder, entry.name));
	return logs;
}

// The logs in a machine's folder: StartLog.txt in any case, whatever kind
// of file, a link among them (refused when it is read).  The names tarvel
// gives it on Linux and on DOS are looked up at once; only a folder with
// neither, or where both are one file, is listed.  Nothing past the
// admin's part of the path is followed.  False, errno set, when it cannot
// be looked into.
bool LogsIn(const std::string &folder, size_t theirs, std::vector<std::string> &logs)
{
	static const std::string dos_name = [] {
		std::string name = LOG_NAME;
		for (char &c : name)
			c = c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c;
		return name;
	}();
	host::Status upper, mixed;
	std::string upper_path = host::Join(folder, dos_name), mixed_path = host::Join(folder, LOG_NAME);
	bool has_upper = host::LookFound(upper_path, theirs, upper);
	int error = errno;
	bool has_mixed = host::LookFound(mixed_path, theirs, mixed);
	// The machine's folder itself became a link on the way.
	if ((!has_upper && error == ELOOP) || (!has_mixed && errno == ELOOP)) {
		errno = ELOOP;
		return false;
	}
	// Both names one file: the share ignores case (as Windows does), and
	// its listing tells the name the log has.
	if (!(has_upper && has_mixed && upper.id == mixed.id)) {
		if (has_upper)
			logs.push_back(upper_path);
		if (has_mixed)
			logs.push_back(mixed_path);
		if (!logs.empty())
			return true;
	}
	std::vector<Entry> entries;
	if (!Listed(folder, theirs, entries, false))
		return false;
	logs = LogsAmong(folder, entries);
	return true;
}

// Folders of a share that are no machine's.
bool Litter(const std::string &name)
{
	return name == "lost+found" || name[0] == '.';
}

}  // namespace

Input CurrentLog()
{
	return {LOG_NAME, FolderName(LOG_NAME)};
}

bool AddOperand(const std::string &operand, std::vector<Input> &inputs, const Complain &complain)
{
	size_t equals = operand.find('=');
	std::string path = operand, name;
	if (equals != std::string::npos && equals > 0 &&
	    host::LastSeparator(operand.substr(0, equals)) == std::string::npos && !host::Readable(operand)) {
		path = operand.substr(equals + 1);
		name = operand.substr(0, equals);
	}
	if (path == "-" || !IsFolder(path)) {
		inputs.push_back({path, !name.empty() ? name : path == "-" ? "-" : FolderName(path)});
		return true;
	}
	std::string folder = Trimmed(path);
	std::vector<Entry> entries;
	if (!Listed(folder, folder.size(), entries, true)) {
		complain(SystemError(folder, errno));
		return false;
	}
	// A machine's folder: its logs are found there, the folder is the
	// admin's.
	std::vector<std::string> logs = LogsAmong(folder, entries);
	for (const std::string &log : logs)
		inputs.push_back({log, !name.empty() ? name : FolderName(log), false, folder.size()});
	if (!logs.empty())
		return true;

	// A fleet's folder: a machine a folder, whether its log came or not.
	// A link in a machine's place is not followed: its machine is shown,
	// its log refused.
	size_t before = inputs.size(), with_logs = 0;
	inputs.reserve(before + entries.size());
	for (const Entry &entry : entries) {
		if ((!entry.folder && !entry.link) || Litter(entry.name))
			continue;
		std::string machine = host::Join(folder, entry.name);
		if (entry.link) {
			inputs.push_back({machine, entry.name, false, folder.size(), Trouble::Link});
			continue;
		}
		logs.clear();
		if (!LogsIn(machine, folder.size(), logs)) {
			if (errno == ELOOP) {
				inputs.push_back({machine, entry.name, false, folder.size(), Trouble::Link});
				continue;
			}
			// Said, and shown: its row tells why it was not read.
			int error = errno;
			complain(SystemError(machine, error));
			inputs.push_back({machine, entry.name, false, folder.size(), Trouble::Unreadable, error});
			continue;
		}
		for (const std::string &log : logs)
			inputs.push_back({log, entry.name, false, folder.size()});
		if (logs.empty())
			inputs.push_back({"", entry.name, true, folder.size()});
		with_logs += !logs.empty();
	}
	if (with_logs == 0) {
		inputs.resize(before);
		complain(folder + " holds no machine's log: is the share mounted?");
		return false;
	}
	return true;
}

void Unique(std::vector<Input> &inputs, const Complain &complain)
{
	// One file is read once for a machine, and a file the admin named
	// once whatever its name; the share's are looked at without a link
	// followed, and one file in several machines' folders is read for each.
	std::map<host::FileId, std::vector<size_t>> kept_as;  // each file's inputs kept
	std::vector<unsigned long> names(inputs.size(), 1);
	size_t kept = 0;
	for (size_t i = 0; i < inputs.size(); i++) {
		Input &input = inputs[i];
		host::Status status;
		bool known = false;
		if (!input.none && input.path != "-" && input.refused == Trouble::None) {
			if (!input.found())
				known = host::Look(input.path, status);
			else if (host::LookFound(input.path, input.theirs, status)) {
				if (status.kind == host::Kind::Link)
					input.refused = Trouble::Link;
				known = status.kind == host::Kind::Regular;
			}
		}
		if (known) {
			std::vector<size_t> &same = kept_as[status.id];
			if (std::any_of(same.begin(), same.end(),
				[&](size_t k) { return !input.found() || inputs[k].machine == input.machine; }))
				continue;
			same.push_back(kept);
			names[kept] = status.links;
		}
		if (kept != i)
			inputs[kept] = std::move(inputs[i]);
		kept++;
	}
	inputs.resize(kept);
	for (const auto &[id, same] : kept_as) {
		if (same.size() > 1) {
			// One file in several machines' folders: each reads it.
			std::string machines;
			for (size_t n = 0; n < same.size(); n++) {
				Input &input = inputs[same[n]];
				machines += (n > 0 ? n + 1 == same.size() ? " and " : ", " : "") + input.machine;
				for (size_t m = 0; m < same.size(); m++)
					if (m != n && (input.shared == nullptr || input.shared->size() < 256)) {
						if (input.shared == nullptr)
							input.shared = std::make_shared<std::string>();
						*input.shared +=
						    (input.shared->empty() ? "" : ", ") + inputs[same[m]].machine;
					}
			}
			complain(inputs[same[0]].path + ": one file in the folders of " + machines +
			    ": read for each, marked shared");
		} else if (inputs[same[0]].found() && names[same[0]] > 1) {
			Input &input = inputs[same[0]];
			input.shared =
			    std::make_shared<std::string>("a file of " + std::to_string(names[same[0]]) + " names");
			complain(input.path + ": " + *input.shared + ": read, marked shared");
		}
	}
}

bool ReadFiles0(const std::string &path, std::vector<Input> &inputs, const Complain &complain)
{
	bool named = true;
	FILE *file = path == "-" ? stdin : host::Open(path, "rb");
	if (file == nullptr)
		throw Failure(SystemError(path, errno));
	std::unique_ptr<FILE, int (*)(FILE *)> closed(file, [](FILE *f) { return f == stdin ? 0 : std::fclose(f); });
	std::string entry;
	int c;
	while ((c = std::getc(file)) != EOF) {
		if (c != '\0') {
			entry += (char)c;
			continue;
		}
		if (entry.empty())
			throw Failure(path + ": an empty file name");
		named = AddOperand(entry, inputs, complain) && named;
		entry.clear();
	}
	if (!entry.empty())
		named = AddOperand(entry, inputs, complain) && named;
	if (std::ferror(file))
		throw Failure(SystemError(path, errno));
	return named;
}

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
	std::unordered_set<std::string> seen;
	for (const Input &input : inputs)
		seen.insert(Folded(input.machine));
	for (const std::string &name : names_)
		if (seen.count(Folded(name)) == 0)
			inputs.push_back({"", name, true});
}

void ForEachMachine(const std::vector<Input> &inputs, const std::function<void(const Machine &)> &each)
{
	std::vector<size_t> sorted(inputs.size());
	std::iota(sorted.begin(), sorted.end(), 0);
	std::stable_sort(
	    sorted.begin(), sorted.end(), [&](size_t a, size_t b) { return inputs[a].machine < inputs[b].machine; });
	Machine machine;
	for (size_t n = 0; n < sorted.size(); n++) {
		const Input &input = inputs[sorted[n]];
		if (n > 0 && input.machine != machine.name) {
			each(machine);
			machine = {"", std::move(machine.logs)};
			machine.logs.clear();
		}
		if (machine.logs.empty())
			machine.name = input.machine;
		machine.logs.push_back(sorted[n]);
	}
	if (!sorted.empty())
		each(machine);
}

std::vector<Machine> Machines(const std::vector<Input> &inputs, MachineOrder order)
{
	std::vector<Machine> machines;
	if (order == MachineOrder::ByName) {
		// Sorted, then grouped: no index of names beside the machines.
		std::vector<size_t> sorted(inputs.size());
		std::iota(sorted.begin(), sorted.end(), 0);
		std::stable_sort(sorted.begin(), sorted.end(),
		    [&](size_t a, size_t b) { return inputs[a].machine < inputs[b].machine; });
		size_t names = 0;
		for (size_t n = 0; n < sorted.size(); n++)
			names += n == 0 || inputs[sorted[n]].machine != inputs[sorted[n - 1]].machine;
		machines.reserve(names);
		for (size_t i : sorted) {
			if (machines.empty() || machines.back().name != inputs[i].machine)
				machines.push_back({inputs[i].machine, {}});
			machines.back().logs.push_back(i);
		}
		return machines;
	}
	std::unordered_map<std::string_view, size_t> named;
	for (size_t i = 0; i < inputs.size(); i++) {
		auto [at, added] = named.emplace(inputs[i].machine, machines.size());
		if (added)
			machines.push_back({inputs[i].machine, {}});
		machines[at->second].logs.push_back(i);
	}
	return machines;
}

namespace {

// Where a path's last name stands: its folder's real path and the name.
std::string Where(const std::string &path)
{
	size_t slash = host::LastSeparator(path);
	std::string real = host::RealPath(slash == std::string::npos ? "." : path.substr(0, slash + 1));
	return real.empty() ? path : host::Join(real, path.substr(slash + 1));
}

}  // namespace

void Logs::refuse(std::initializer_list<const ReplacedFile *> outputs)
{
	for (const ReplacedFile *output : outputs)
		if (output != nullptr)
			outputs_.push_back(output);
	// One look at each log, whatever the outputs.  An output named where
	// a log is refuses the run; a file of the share that is an output
	// under another name (a peer's hard link to it) is that log's own
	// trouble, and the output is made new, never written through it.
	for (Input &input : inputs_) {
		host::Status status;
		if (input.none || input.path == "-" || input.refused != Trouble::None ||
		    !(input.found() ? host::LookFound(input.path, input.theirs, status) :
				      host::Look(input.path, status)))
			continue;
		for (const ReplacedFile *output : outputs_)
			if (output->is(status.id)) {
				if (input.found() && Where(input.path) != Where(output->path())) {
					input.refused = Trouble::Output;
					continue;
				}
				throw Failure(output->path() + ": the output is one of the logs read" +
				    (input.path != output->path() ? ": " + input.path : ""));
			}
	}
}

std::unique_ptr<LogStream> Logs::open(size_t i)
{
	const Input &input = inputs_[i];
	if (input.none)
		return nullptr;
	if (input.refused != Trouble::None) {
		if (input.refused != Trouble::Unreadable)
			complain_(input.path + ": " + TroubleText(input.refused, input.error) + ": not read");
		lose(i, input.refused, input.error);
		return nullptr;
	}
	auto log = std::make_unique<LogStream>(input.path, input.machine, complain_, warn_);
	if (!log->open(input.theirs, most_bytes_)) {
		lose(i, log->trouble(), log->error());
		return nullptr;
	}
	for (const ReplacedFile *output : outputs_)
		if (output->is(log->id())) {
			complain_(output->path() + ": the output is one of the logs read");
			lose(i, Trouble::Output);
			return nullptr;
		}
	read_++;
	return log;
}

void Logs::done(size_t i, const LogStream &log)
{
	if (log.failed())
		lose(i, Trouble::Cut, log.error());
	alien_ = alien_ || log.alien();
}

void Logs::lose(size_t i, Trouble trouble, int error)
{
	failed_ = true;
	if (trouble_[i].kind == Trouble::None)
		unread_++;
	if (trouble_[i].kind == Trouble::None)
		trouble_[i] = {trouble, error};
}
