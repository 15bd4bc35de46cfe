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
#include "workers.h"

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
template <typename Each>
void MergeHeads(Runs &runs, Each &&emit)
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
		if (!emit(heads[0].row, heads[0].run))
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

void MergeRuns(Runs &runs, const Emit &emit)
{
	MergeHeads(runs, [&](const Row &row, size_t) { return emit(row); });
}

void CloseAll(std::vector<FILE *> &files)
{
	for (FILE *file : files)
		std::fclose(file);
	files.clear();
}

// A run of lines: the rows' keys in one file, their lines in another
// after the skip bytes that are no row's.
struct LineFiles {
	FILE *keys = nullptr, *text = nullptr;
	long skip = 0;
	void close()
	{
		if (keys != nullptr)
			std::fclose(keys);
		if (text != nullptr)
			std::fclose(text);
		keys = text = nullptr;
	}
};

// A run of lines read back: next gives a row, line that row's line.
class LineRun : public FileRun {
public:
	explicit LineRun(const LineFiles &files) : FileRun(files.keys), text_(files.text), skip_(files.skip) {}
	bool line(const char *&text, size_t &length)
	{
		for (;;) {
			const char *lf = static_cast<const char *>(std::memchr(buffer_.data() + at_, '\n', end_ - at_));
			if (lf != nullptr) {
				text = buffer_.data() + at_;
				length = (size_t)(lf - text) + 1;
				at_ += length;
				return true;
			}
			// A line longer than the buffer makes it larger.
			std::memmove(buffer_.data(), buffer_.data() + at_, end_ - at_);
			end_ -= at_;
			at_ = 0;
			if (end_ == buffer_.size())
				buffer_.resize(buffer_.size() * 2);
			size_t got = std::fread(buffer_.data() + end_, 1, buffer_.size() - end_, text_);
			if (got == 0)
				return false;
			end_ += got;
			if (skip_ > 0) {
				size_t skipped = std::min(end_, (size_t)skip_);
				at_ += skipped;
				skip_ -= (long)skipped;
			}
		}
	}

private:
	FILE *text_;
	long skip_;
	std::vector<char> buffer_ = std::vector<char>(64 * 1024);
	size_t at_ = 0, end_ = 0;
};

// f(0) .. f(n - 1), each on a worker of its own.
void InParallel(size_t n, const std::function<void(size_t)> &f)
{
	Ordered(
	    n, n, std::max<size_t>(n, 1), [&](size_t k, size_t) { f(k); }, [](size_t, size_t) {});
}

// The rows of the logs merged, written as a run of lines: each row's
// key, and its line by the writer lines_to makes.  False, the error
// kept, when a file failed.
bool IntoLines(Runs &runs, LineFiles &files, const LinesTo &lines_to, int &error)
{
	files.keys = host::Temporary();  // gone once closed
	files.text = files.keys != nullptr ? host::Temporary() : nullptr;
	if (files.text == nullptr) {
		error = errno;
		return false;
	}
	std::unique_ptr<Lines> lines = lines_to(files.text);
	files.skip = std::ftell(files.text);
	std::vector<Row> rows;
	rows.reserve(BLOCK);
	bool written = files.skip >= 0;
	auto flush = [&] {
		written = written && std::fwrite(rows.data(), sizeof(Row), rows.size(), files.keys) == rows.size();
		rows.clear();
		return written;
	};
	MergeHeads(runs, [&](const Row &row, size_t) {
		rows.push_back(row);
		if (!lines->row(row))
			return written = false;
		return rows.size() < BLOCK || flush();
	});
	lines.reset();
	if (!flush() || std::fflush(files.keys) != 0 || std::fflush(files.text) != 0 || std::ferror(files.keys) ||
	    std::ferror(files.text)) {
		error = errno;
		return false;
	}
	std::rewind(files.keys);
	std::rewind(files.text);
	return true;
}

// The rows of runs of lines merged into a run of lines, each row's line
// copied.  False, the error kept, when a file failed.
bool CopyLines(Runs &runs, const std::vector<LineRun *> &lines, LineFiles &files, int &error)
{
	files.keys = host::Temporary();
	files.text = files.keys != nullptr ? host::Temporary() : nullptr;
	if (files.text == nullptr) {
		error = errno;
		return false;
	}
	std::vector<Row> rows;
	rows.reserve(BLOCK);
	bool written = true;
	auto flush = [&] {
		written = written && std::fwrite(rows.data(), sizeof(Row), rows.size(), files.keys) == rows.size();
		rows.clear();
		return written;
	};
	MergeHeads(runs, [&](const Row &row, size_t run) {
		const char *line;
		size_t length;
		rows.push_back(row);
		if (!lines[run]->line(line, length) || std::fwrite(line, 1, length, files.text) != length)
			return written = false;
		return rows.size() < BLOCK || flush();
	});
	if (!flush() || std::fflush(files.keys) != 0 || std::fflush(files.text) != 0 || std::ferror(files.keys) ||
	    std::ferror(files.text)) {
		error = errno != 0 ? errno : EIO;
		return false;
	}
	std::rewind(files.keys);
	std::rewind(files.text);
	return true;
}

// Runs of lines read back, with their lines.
void Reading(const std::vector<LineFiles> &files, size_t from, size_t to, Runs &runs, std::vector<LineRun *> &lines)
{
	for (size_t i = from; i < to; i++) {
		auto run = std::make_unique<LineRun>(files[i]);
		lines.push_back(run.get());
		runs.push_back(std::move(run));
	}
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

namespace {

// Four fifths of the open files, as Merge keeps to, for the logs and the
// runs open at once.
size_t Budget()
{
	return (std::max<size_t>(host::FilesAtMost(), 26) - 16) * 4 / 5;
}

}  // namespace

size_t LinesBatch(size_t count, size_t jobs)
{
	// A batch for each worker at least, as large as may be with every run
	// (two files) held to the end and a round of batches open beside them.
	size_t budget = Budget();
	jobs = std::max<size_t>(1, jobs);
	for (size_t per = std::max<size_t>(2, (count + jobs - 1) / jobs); per >= 2; per--) {
		size_t batches = (count + per - 1) / per, width = std::min(jobs, batches);
		if (batches * 2 + width * (per + 2) <= budget)
			return per;
	}
	return 0;
}

bool MergeLines(Sources &sources, size_t jobs, size_t per, const LinesTo &lines_to, FILE *out)
{
	jobs = std::max<size_t>(1, jobs);
	per = std::max<size_t>(1, per);
	size_t count = sources.count(), batches = (count + per - 1) / per;
	std::vector<LineFiles> runs(batches);
	std::vector<int> errors(batches, 0);
	bool failed = false;
	int error = 0;
	// Each batch of logs into a run of lines by a worker, which opens and
	// closes them; what a batch found joined here in the batches' order.
	size_t ahead = InFlight(jobs);
	Ordered(
	    batches, jobs, ahead,
	    [&](size_t k, size_t slot) {
		    size_t from = per * k, to = std::min(count, from + per);
		    sources.batch(from, to, slot);
		    Runs logs;
		    for (size_t i = from; i < to; i++) {
			    sources.open(i);
			    logs.push_back(std::make_unique<LogRun>(sources, i));
		    }
		    if (!IntoLines(logs, runs[k], lines_to, errors[k]))
			    errors[k] = errors[k] != 0 ? errors[k] : EIO;
		    for (size_t i = from; i < to; i++)
			    sources.close(i);
	    },
	    [&](size_t k, size_t slot) {
		    sources.joined(slot);
		    if (errors[k] != 0 && !failed) {
			    failed = true;
			    error = errors[k];
		    }
	    });
	// Many more runs than workers merged by the workers into one each: the
	// last merge, on one thread, picks from few.
	if (!failed && runs.size() > 2 * jobs) {
		size_t group = (runs.size() + jobs - 1) / jobs, groups = (runs.size() + group - 1) / group;
		std::vector<LineFiles> merged(groups);
		std::vector<int> errors(groups, 0);
		InParallel(groups, [&](size_t k) {
			size_t from = group * k, to = std::min(runs.size(), group * (k + 1));
			Runs in;
			std::vector<LineRun *> lines;
			Reading(runs, from, to, in, lines);
			if (!CopyLines(in, lines, merged[k], errors[k]))
				errors[k] = errors[k] != 0 ? errors[k] : EIO;
			in.clear();
			for (size_t i = from; i < to; i++)
				runs[i].close();
		});
		runs.swap(merged);
		for (size_t k = 0; k < groups; k++)
			if (errors[k] != 0 && !failed) {
				failed = true;
				error = errors[k];
			}
	}
	bool written = true;
	if (!failed) {
		Runs in;
		std::vector<LineRun *> lines;
		Reading(runs, 0, runs.size(), in, lines);
		// The lines gathered a block at a time: a write a line was dear.
		const size_t block_size = 1 << 20;
		std::string block;
		block.reserve(block_size);
		MergeHeads(in, [&](const Row &, size_t run) {
			const char *line;
			size_t length;
			if (!lines[run]->line(line, length)) {
				failed = true;
				error = errno != 0 ? errno : EIO;
				return false;
			}
			block.append(line, length);
			if (block.size() >= block_size - 4096) {
				written = std::fwrite(block.data(), 1, block.size(), out) == block.size();
				block.clear();
			}
			return written;
		});
		if (written && !block.empty())
			written = std::fwrite(block.data(), 1, block.size(), out) == block.size();
		written = written && !std::ferror(out);
	}
	for (LineFiles &run : runs)
		run.close();
	if (failed)
		throw Failure(SystemError("a temporary file", error));
	return written;
}
