// Naming the logs and opening them.
#include "fleet.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <set>
#include <string_view>
#include <unordered_map>

#include "logline.h"

std::string FolderName(const std::string &path)
{
	// The last folder of the path as written, or when the path has none,
	// or it is "." or "..", that folder's real name.
	size_t slash = path.rfind('/');
	std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
	while (folder.size() > 1 && folder.back() == '/')
		folder.pop_back();
	std::string last = folder.substr(folder.rfind('/') + 1);
	if (!last.empty() && last != "." && last != "..")
		return last;
	char real[PATH_MAX];
	if (realpath(folder.empty() ? "/" : folder.c_str(), real) == nullptr)
		return folder.empty() ? "/" : folder;
	std::string name = real;
	return name == "/" ? name : name.substr(name.rfind('/') + 1);
}

namespace {

bool IsFolder(const std::string &path)
{
	struct stat status;
	return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

struct Entry {
	std::string name;
	bool folder = false;
};

// The entries of a folder in name order, with types when asked: whether
// each is a folder as far as the listing tells (a link or an unknown type
// is looked at).  False, errno set, when it cannot be listed.
bool List(const std::string &folder, std::vector<Entry> &entries, bool types)
{
	DIR *dir = opendir(folder.c_str());
	if (dir == nullptr)
		return false;
	errno = 0;
	while (struct dirent *entry = readdir(dir)) {
		if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
			continue;
		bool known = entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK;
		entries.push_back({entry->d_name,
		    types && (known ? entry->d_type == DT_DIR : IsFolder(folder + "/" + entry->d_name))});
	}
	int error = errno;
	closedir(dir);
	std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.name < b.name; });
	errno = error;
	return error == 0;
}

// The logs among a folder's entries: StartLog.txt in any case, whatever
// kind of file (one that is no regular file is said when it is read).
std::vector<std::string> LogsAmong(const std::string &folder, const std::vector<Entry> &entries)
{
	std::vector<std::string> logs;
	for (const Entry &entry : entries)
		if (strcasecmp(entry.name.c_str(), LOG_NAME) == 0)
			logs.push_back(folder + "/" + entry.name);
	return logs;
}

// The logs in a machine's folder: StartLog.txt in any case, whatever kind
// of file.  The names tarvel gives it on Linux and on DOS are looked up
// at once (on a share that ignores case both are the one file); only a
// folder with neither is listed, for another case.  False, errno set,
// when it cannot be looked into.
bool LogsIn(const std::string &folder, std::vector<std::string> &logs)
{
	static const std::string dos_name = [] {
		std::string name = LOG_NAME;
		for (char &c : name)
			c = c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c;
		return name;
	}();
	struct stat upper, mixed;
	std::string upper_path = folder + "/" + dos_name, mixed_path = folder + "/" + LOG_NAME;
	bool has_upper = stat(upper_path.c_str(), &upper) == 0, has_mixed = stat(mixed_path.c_str(), &mixed) == 0;
	if (has_upper)
		logs.push_back(upper_path);
	if (has_mixed && !(has_upper && upper.st_dev == mixed.st_dev && upper.st_ino == mixed.st_ino))
		logs.push_back(mixed_path);
	if (!logs.empty())
		return true;
	std::vector<Entry> entries;
	if (!List(folder, entries, false))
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
	if (equals != std::string::npos && equals > 0 && operand.find('/') > equals &&
	    access(operand.c_str(), R_OK) != 0) {
		path = operand.substr(equals + 1);
		name = operand.substr(0, equals);
	}
	if (path == "-" || !IsFolder(path)) {
		inputs.push_back({path, !name.empty() ? name : path == "-" ? "-" : FolderName(path)});
		return true;
	}
	std::string folder = path;
	while (folder.size() > 1 && folder.back() == '/')
		folder.pop_back();
	std::vector<Entry> entries;
	if (!List(folder, entries, true)) {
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
		std::string machine = folder + "/" + entry.name;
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
	std::set<std::pair<dev_t, ino_t>> seen;
	size_t kept = 0;
	for (size_t i = 0; i < inputs.size(); i++) {
		struct stat status;
		if (!inputs[i].none && inputs[i].path != "-" && stat(inputs[i].path.c_str(), &status) == 0 &&
		    !seen.insert({status.st_dev, status.st_ino}).second)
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
	FILE *file = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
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

std::string Folded(std::string name)
{
	for (char &c : name)
		c = c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c;
	return name;
}

}  // namespace

void Inventory::read(const std::string &path)
{
	FILE *file = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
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
		struct stat status;
		if (input.none || input.path == "-" || stat(input.path.c_str(), &status) != 0)
			continue;
		for (const ReplacedFile *output : outputs_)
			if (output->is(status.st_dev, status.st_ino))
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
		if (output->is(log->device(), log->inode())) {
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
