// Naming the logs and opening them.
#include "fleet.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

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

Input Operand(const std::string &operand)
{
	size_t equals = operand.find('=');
	if (equals != std::string::npos && equals > 0 && operand.find('/') > equals &&
	    access(operand.c_str(), R_OK) != 0)
		return {operand.substr(equals + 1), operand.substr(0, equals)};
	return {operand, operand == "-" ? "-" : FolderName(operand)};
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
		inputs.push_back(Operand(entry));
		entry.clear();
	}
	if (!entry.empty())
		inputs.push_back(Operand(entry));
	if (std::ferror(file))
		throw Failure(SystemError(path, errno));
}

std::unique_ptr<LogStream> Logs::open(size_t i)
{
	auto log = std::make_unique<LogStream>(inputs_[i].path, inputs_[i].machine, complain_);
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
