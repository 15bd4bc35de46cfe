// The merge of many logs: a heap over the open sources, and batches of
// logs merged into temporary files of rows, those merged in turn, a level
// at a time.  Merging merges gives what one merge of every log would, so
// the order does not depend on the batches.
#include "merge.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "failure.h"
#include "host.h"

namespace {

// One run of rows in time order: a log's, or a merge's in a file.
class Run {
public:
	virtual ~Run() = default;
	virtual bool next(Row &row) = 0;
};

class LogRun : public Run {
public:
	LogRun(Sources &sources, size_t log) : sources_(sources), log_(log) {}
	bool next(Row &row) override
	{
		row.log = (uint32_t)log_;
		return sources_.next(log_, row);
	}

private:
	Sources &sources_;
	size_t log_;
};

// Rows go to and from the files a block at a time: a call a row was a
// tenth of a listing.
const size_t BLOCK = 4096;

class FileRun : public Run {
public:
	explicit FileRun(FILE *file) : file_(file), rows_(BLOCK) {}
	bool next(Row &row) override
	{
		if (at_ == end_) {
			end_ = std::fread(rows_.data(), sizeof(Row), rows_.size(), file_);
			at_ = 0;
			if (end_ == 0)
				return false;
		}
		row = rows_[at_++];
		return true;
	}

private:
	FILE *file_;
	std::vector<Row> rows_;
	size_t at_ = 0, end_ = 0;
};

using Runs = std::vector<std::unique_ptr<Run>>;

// The rows of the runs in time order, an earlier run first on a tie: a
// heap of each run's next row, its top replaced by the next row of its
// run and sifted down once, rather than popped and pushed (the heap was
// a quarter of a listing).
void MergeRuns(Runs &runs, const Emit &emit)
{
	struct Head {
		Row row;
		size_t run;
		bool operator<(const Head &other) const
		{
			return row.moment != other.row.moment ? row.moment < other.row.moment : run < other.run;
		}
	};
	std::vector<Head> heads;
	Row row;
	for (size_t i = 0; i < runs.size(); i++)
		if (runs[i]->next(row))
			heads.push_back({row, i});
	std::make_heap(heads.begin(), heads.end(), [](const Head &a, const Head &b) { return b < a; });
	while (!heads.empty()) {
		if (!emit(heads[0].row))
			return;
		if (!runs[heads[0].run]->next(heads[0].row)) {
			heads[0] = heads.back();
			heads.pop_back();
		}
		// Sift the top down to its place.
		size_t at = 0, n = heads.size();
		Head top = n > 0 ? heads[0] : Head();
		for (size_t child; (child = 2 * at + 1) < n; at = child) {
			if (child + 1 < n && heads[child + 1] < heads[child])
				child++;
			if (!(heads[child] < top))
				break;
			heads[at] = heads[child];
		}
		if (n > 0)
			heads[at] = top;
	}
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
	// Under a limit of few files, two logs at a time: never a count
	// that wrapped below zero.
	size_t files = host::FilesAtMost();
	return std::max<size_t>(2, std::min<size_t>(64, (std::max<size_t>(files, 26) - 16) / 5));
}

void Merge(Sources &sources, size_t batch, const Emit &emit)
{
	std::vector<std::vector<FILE *>> levels(1);
	bool failed = false;
	int error = 0;
	auto into_file = [&](Runs &runs) {
		FILE *file = host::Temporary();  // gone once closed
		if (file == nullptr) {
			failed = true;
			error = errno;
			return file;
		}
		std::vector<Row> rows;
		rows.reserve(BLOCK);
		auto flush = [&] {
			bool written = std::fwrite(rows.data(), sizeof(Row), rows.size(), file) == rows.size();
			rows.clear();
			return written;
		};
		MergeRuns(runs, [&](const Row &row) {
			rows.push_back(row);
			return rows.size() < BLOCK || flush();
		});
		if (!flush() || std::fflush(file) != 0 || std::ferror(file)) {
			failed = true;
			error = errno;
		}
		std::rewind(file);
		return file;
	};
	auto open_logs = [&](size_t from, size_t to, Runs &runs) {
		for (size_t i = from; i < to; i++) {
			sources.open(i);
			runs.push_back(std::make_unique<LogRun>(sources, i));
		}
	};
	auto close_logs = [&](size_t from, size_t to) {
		for (size_t i = from; i < to; i++)
			sources.close(i);
	};

	// Every batch but the last into a file; a level full of files into
	// one file of the level above.
	size_t first = 0, count = sources.count();
	for (; count - first > batch && !failed; first += batch) {
		Runs runs;
		open_logs(first, first + batch, runs);
		FILE *file = into_file(runs);
		close_logs(first, first + batch);
		if (file != nullptr)
			levels[0].push_back(file);
		for (size_t k = 0; levels[k].size() == batch && !failed; k++) {
			Runs files;
			for (FILE *level_file : levels[k])
				files.push_back(std::make_unique<FileRun>(level_file));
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
		Runs runs;
		for (size_t k = levels.size(); k-- > 0;)
			for (FILE *file : levels[k])
				runs.push_back(std::make_unique<FileRun>(file));
		open_logs(first, count, runs);
		MergeRuns(runs, emit);
		close_logs(first, count);
	}
	for (auto &level : levels)
		CloseAll(level);
	if (failed)
		throw Failure(SystemError("a temporary file", error));
}
