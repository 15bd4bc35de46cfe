// Naming the logs and opening them.
#include "fleet.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <set>
#include <string_view>
#include <unordered_map>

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
bool Listed(const std::string &folder, std::vector<Entry> &entries, bool types)
{
	if (!host::List(folder, entries, types))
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
// of file.  The names tarvel gives it on Linux and on DOS are looked up
// at once; only a folder with neither, or where both are one file, is
// listed.  False, errno set, when it cannot be looked into.
bool LogsIn(const std::string &folder, std::vector<std::string> &logs)
{
	static const std::string dos_name = [] {
		std::string name = LOG_NAME;
		for (char &c : name)
			c = c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c;
		return name;
	}();
	host::Status upper, mixed;
	std::string upper_path = host::Join(folder, dos_name), mixed_path = host::Join(folder, LOG_NAME);
	bool has_upper = host::Look(upper_path, upper), has_mixed = host::Look(mixed_path, mixed);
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
	if (!Listed(folder, entries, false))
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
	if (!Listed(folder, entries, true)) {
		complain(SystemError(folder, errno));
		return false;
	}
	std::vector<std::string> logs = LogsAmong(folder, entries);
	for (const std::string &log : logs)
		inputs.push_back({log, !name.empty() ? name : FolderName(log)});
	if (!logs.empty())
		return true;

	// A fleet's folder: a machine a folder, whether its log came or not.
	size_t before = inputs.size(), with_logs = 0;
	bool listed = true;
	for (const Entry &entry : entries) {
		if (!entry.folder || Litter(entry.name))
			continue;
		std::string machine = host::Join(folder, entry.name);
		logs.clear();
		if (!LogsIn(machine, logs)) {
			complain(SystemError(machine, errno));
			listed = false;
			continue;
		}
		for (const std::string &log : logs)
			inputs.push_back({log, entry.name});
		if (logs.empty())
			inputs.push_back({"", entry.name, true});
		with_logs += !logs.empty();
	}
	if (with_logs == 0) {
		inputs.resize(before);
		complain(folder + " holds no machine's log: is the share mounted?");
		return false;
	}
	return listed;
}

void Unique(std::vector<Input> &inputs)
{
	std::set<host::FileId> seen;
	size_t kept = 0;
	for (size_t i = 0; i < inputs.size(); i++) {
		host::Status status;
		if (!inputs[i].none && inputs[i].path != "-" && host::Look(inputs[i].path, status) &&
		    !seen.insert(status.id).second)
			continue;
		if (kept != i)
			inputs[kept] = std::move(inputs[i]);
		kept++;
	}
	inputs.resize(kept);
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

void Inventory::read(const std::string &path)
{
	FILE *file = path == "-" ? stdin : host::Open(path, "rb");
	if (file == nullptr)
		throw Failure(SystemError(path, errno));
	std::unique_ptr<FILE, int (*)(FILE *)> closed(file, [](FILE *f) { return f == stdin ? 0 : std::fclose(f); });
	char line[4096];
	while (std::fgets(line, sizeof line, file) != nullptr) {
		std::string_view name(line);
		if (name.back() != '\n' && !std::feof(file))
			throw Failure(path + ": a line too long for a machine's name");
		size_t from = name.find_first_not_of(" \t\r\n"), to = name.find_last_not_of(" \t\r\n");
		if (from == std::string_view::npos || name[from] == '#')
			continue;
		std::string machine(name.substr(from, to - from + 1));
		if (folded_.insert(Folded(machine)).second)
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

void Logs::refuse(std::initializer_list<const ReplacedFile *> outputs)
{
	for (const ReplacedFile *output : outputs)
		if (output != nullptr)
			outputs_.push_back(output);
	// One look at each log, whatever the outputs.
	for (const Input &input : inputs_) {
		host::Status status;
		if (input.none || input.path == "-" || !host::Look(input.path, status))
			continue;
		for (const ReplacedFile *output : outputs_)
			if (output->is(status.id))
				throw Failure(output->path() + ": the output is one of the logs read" +
				    (input.path != output->path() ? ": " + input.path : ""));
	}
}

std::unique_ptr<LogStream> Logs::open(size_t i)
{
	if (inputs_[i].none)
		return nullptr;
	auto log = std::make_unique<LogStream>(inputs_[i].path, inputs_[i].machine, complain_, warn_);
	if (!log->open()) {
		lose(i);
		return nullptr;
	}
	for (const ReplacedFile *output : outputs_)
		if (output->is(log->id())) {
			complain_(output->path() + ": the output is one of the logs read");
			lose(i);
			return nullptr;
		}
	return log;
}

void Logs::done(size_t i, const LogStream &log)
{
	if (log.failed())
		lose(i);
	alien_ = alien_ || log.alien();
}

void Logs::lose(size_t i)
{
	failed_ = true;
	if (!lost_[i])
		unread_++;
	lost_[i] = true;
}
