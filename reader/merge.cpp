// The merge of many logs: a heap over the open sources, and batches of
// logs merged into temporary files of rows, those merged in turn, a level
// at a time.  Merging merges gives what one merge of every log would, so
// the order does not depend on the batches.
#include "merge.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <queue>
#include <string>

namespace {

class Source {
public:
	virtual ~Source() = default;
	virtual bool next(Row &row) = 0;
};

class LogSource : public Source {
public:
	LogSource(LogStream *log, size_t i, const NextStart &next) : log_(log), i_(i), next_(next) {}
	bool next(Row &row) override
	{
		row.log = (uint32_t)i_;
		return log_ != nullptr && next_(*log_, row);
	}

private:
	LogStream *log_;
	size_t i_;
	const NextStart &next_;
};

class FileSource : public Source {
public:
	explicit FileSource(FILE *file) : file_(file) {}
	bool next(Row &row) override { return std::fread(&row, sizeof row, 1, file_) == 1; }

private:
	FILE *file_;
};

using Sources = std::vector<std::unique_ptr<Source>>;

// The rows of the sources in time order, an earlier source first on a tie.
void Merge(Sources &sources, const std::function<bool(const Row &)> &emit)
{
	using Head = std::pair<Row, size_t>;
	auto later = [](const Head &a, const Head &b) {
		return a.first.key != b.first.key ? a.first.key > b.first.key : a.second > b.second;
	};
	std::priority_queue<Head, std::vector<Head>, decltype(later)> heads(later);
	Row row;
	for (size_t i = 0; i < sources.size(); i++)
		if (sources[i]->next(row))
			heads.push({row, i});
	while (!heads.empty()) {
		Head head = heads.top();
		heads.pop();
		if (!emit(head.first))
			return;
		if (sources[head.second]->next(row))
			heads.push({row, head.second});
	}
}

// A file of rows that is gone once closed.
FILE *TemporaryFile()
{
	const char *folder = std::getenv("TMPDIR");
	std::string pattern = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/startlog.XXXXXX";
	int fd = mkstemp(&pattern[0]);
	if (fd < 0)
		return nullptr;
	unlink(pattern.c_str());
	FILE *file = fdopen(fd, "w+b");
	if (file == nullptr)
		close(fd);
	return file;
}

void CloseAll(std::vector<FILE *> &files)
{
	for (FILE *file : files)
		std::fclose(file);
	files.clear();
}

}  // namespace

size_t BatchSize()
{
	struct rlimit limit;
	rlim_t files = getrlimit(RLIMIT_NOFILE, &limit) == 0 ? limit.rlim_cur : 256;
	if (files == RLIM_INFINITY || files > 1024)
		files = 1024;
	return std::max<size_t>(2, std::min<size_t>(64, ((size_t)files - 16) / 5));
}

bool MergeLogs(const LogSet &logs, size_t batch, const NextStart &next, const std::function<bool(const Row &)> &emit)
{
	std::vector<std::vector<FILE *>> levels(1);
	bool failed = false;
	int error = 0;
	auto into_file = [&](Sources &sources) {
		FILE *file = TemporaryFile();
		if (file == nullptr) {
			failed = true;
			error = errno;
			return file;
		}
		Merge(sources, [&](const Row &row) { return std::fwrite(&row, sizeof row, 1, file) == 1; });
		if (std::fflush(file) != 0 || std::ferror(file)) {
			failed = true;
			error = errno;
		}
		std::rewind(file);
		return file;
	};
	auto open_logs = [&](size_t from, size_t to, Sources &sources, std::vector<LogStream *> &open) {
		for (size_t i = from; i < to; i++) {
			open.push_back(logs.open(i));
			sources.push_back(std::make_unique<LogSource>(open.back(), i, next));
		}
	};
	auto done = [&](size_t from, std::vector<LogStream *> &open) {
		for (size_t i = 0; i < open.size(); i++)
			logs.done(from + i, open[i]);
		open.clear();
	};

	// Every batch but the last into a file; a level full of files into
	// one file of the level above.
	size_t first = 0;
	for (; logs.count - first > batch && !failed; first += batch) {
		Sources sources;
		std::vector<LogStream *> open;
		open_logs(first, first + batch, sources, open);
		FILE *file = into_file(sources);
		done(first, open);
		if (file != nullptr)
			levels[0].push_back(file);
		for (size_t k = 0; levels[k].size() == batch && !failed; k++) {
			Sources files;
			for (FILE *level_file : levels[k])
				files.push_back(std::make_unique<FileSource>(level_file));
			FILE *merged = into_file(files);
			CloseAll(levels[k]);
			if (levels.size() == k + 1)
				levels.emplace_back();
			if (merged != nullptr)
				levels[k + 1].push_back(merged);
		}
	}
	if (!failed) {
		// The files of the levels, the earliest logs at the top, then the
		// last batch of logs itself.
		Sources sources;
		std::vector<LogStream *> open;
		for (size_t k = levels.size(); k-- > 0;)
			for (FILE *file : levels[k])
				sources.push_back(std::make_unique<FileSource>(file));
		open_logs(first, logs.count, sources, open);
		Merge(sources, emit);
		done(first, open);
	}
	for (auto &level : levels)
		CloseAll(level);
	if (failed)
		std::fprintf(stderr, "startlog: a temporary file: %s\n", std::strerror(error));
	return !failed;
}
