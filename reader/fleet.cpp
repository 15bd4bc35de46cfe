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

// The entries of a folder in name order, each with whether it is a
// folder as far as the listing tells (a link or an unknown type is looked
// at); none when it cannot be read.
std::vector<std::pair<std::string, bool>> Entries(const std::string &folder)
{
	std::vector<std::pair<std::string, bool>> entries;
	DIR *dir = opendir(folder.c_str());
	if (dir == nullptr)
		return entries;
	while (struct dirent *entry = readdir(dir)) {
		if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
			continue;
		bool known = entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK;
		entries.push_back(
		    {entry->d_name, known ? entry->d_type == DT_DIR : IsFolder(folder + "/" + entry->d_name)});
	}
	closedir(dir);
	std::sort(entries.begin(), entries.end());
	return entries;
}

// The log in a folder, StartLog.txt in any case, or "".
std::string LogIn(const std::string &folder)
{
	struct stat status;
	std::string path = folder + "/" + LOG_NAME;
	if (stat(path.c_str(), &status) == 0)
		return S_ISREG(status.st_mode) ? path : "";
	for (const auto &entry : Entries(folder))
		if (strcasecmp(entry.first.c_str(), LOG_NAME) == 0 &&
		    stat((path = folder + "/" + entry.first).c_str(), &status) == 0 && S_ISREG(status.st_mode))
			return path;
	return "";
}

}  // namespace

Input CurrentLog()
{
	return {LOG_NAME, FolderName(LOG_NAME)};
}

void AddOperand(const std::string &operand, std::vector<Input> &inputs)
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
		return;
	}
	std::string folder = path;
	while (folder.size() > 1 && folder.back() == '/')
		folder.pop_back();
	std::string log = LogIn(folder);
	if (!log.empty()) {
		inputs.push_back({log, !name.empty() ? name : FolderName(log)});
		return;
	}
	for (const auto &[entry, is_folder] : Entries(folder))
		if (is_folder && !(log = LogIn(folder + "/" + entry)).empty())
			inputs.push_back({log, entry});
}

void ReadFiles0(const std::string &path, std::vector<Input> &inputs)
{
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
		AddOperand(entry, inputs);
		entry.clear();
	}
	if (!entry.empty())
		AddOperand(entry, inputs);
	if (std::ferror(file))
		throw Failure(SystemError(path, errno));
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

std::unique_ptr<LogStream> Logs::open(size_t i)
{
	auto log = std::make_unique<LogStream>(inputs_[i].path, inputs_[i].machine, complain_, warn_);
	if (!log->open()) {
		failed_ = true;
		return nullptr;
	}
	for (const ReplacedFile *output : outputs_)
		if (output->is(log->device(), log->inode())) {
			complain_(output->path() + ": the output is one of the logs read");
			failed_ = true;
			return nullptr;
		}
	return log;
}

void Logs::done(const LogStream &log)
{
	failed_ = failed_ || log.failed();
	alien_ = alien_ || log.alien();
}
