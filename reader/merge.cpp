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

// A part of the sources, its logs numbered from 0.
class Part : public Sources {
public:
	Part(Sources &sources, size_t from, size_t to) : sources_(sources), from_(from), to_(to) {}
	size_t count() const override { return to_ - from_; }
	void open(size_t log) override { sources_.open(from_ + log); }
	bool next(size_t log, Row &row) override { return sources_.next(from_ + log, row); }
	void close(size_t log) override { sources_.close(from_ + log); }

private:
	Sources &sources_;
	size_t from_, to_;
};

// The logs a worker merges at a time, each worker's merge holding about
// five times that many files, and its run two.
size_t WorkerBatch(size_t budget, size_t workers)
{
	size_t files = budget / std::max<size_t>(workers, 1);
	return std::max<size_t>(2, files > 2 ? (files - 2) / 5 : 0);
}

// Fewer logs a merge than this, and its levels of temporary files cost
// more than the workers give.
const size_t LEAST_WORKER_BATCH = 8;

}  // namespace

size_t LinesWorkers(size_t count, size_t jobs)
{
	size_t budget = Budget(), workers = std::min(jobs, count);
	while (workers >= 2 &&
	    (WorkerBatch(budget, workers) < LEAST_WORKER_BATCH ||
		workers * (5 * WorkerBatch(budget, workers) + 2) > budget))
		workers--;
	return workers >= 2 ? workers : 0;
}

bool MergeLines(Sources &sources, size_t jobs, const LinesTo &lines_to, FILE *out)
{
	size_t count = sources.count(), parts = std::max<size_t>(1, std::min(jobs, count));
	size_t batch = WorkerBatch(Budget(), parts);
	std::vector<LineFiles> runs(parts);
	std::vector<int> errors(parts, 0);
	bool failed = false;
	int error = 0;
	// Each worker merges a part of the logs, in order, as Merge merges
	// them, into a run of lines; what a part found is joined here in the
	// parts' order.
	Ordered(
	    parts, parts, parts,
	    [&](size_t k, size_t slot) {
		    size_t from = count * k / parts, to = count * (k + 1) / parts;
		    sources.batch(from, to, slot);
		    Part part(sources, from, to);
		    LineFiles &files = runs[k];
		    files.keys = host::Temporary();  // gone once closed
		    files.text = files.keys != nullptr ? host::Temporary() : nullptr;
		    if (files.text == nullptr) {
			    errors[k] = errno != 0 ? errno : EIO;
			    return;
		    }
		    std::unique_ptr<Lines> lines = lines_to(files.text);
		    files.skip = std::ftell(files.text);
		    std::vector<Row> rows;
		    rows.reserve(BLOCK);
		    bool written = files.skip >= 0;
		    auto flush = [&] {
			    written = written &&
				std::fwrite(rows.data(), sizeof(Row), rows.size(), files.keys) == rows.size();
			    rows.clear();
			    return written;
		    };
		    Merge(part, batch, [&](const Row &row) {
			    rows.push_back(row);
			    rows.back().log += (uint32_t)from;
			    if (!lines->row(rows.back()))
				    return written = false;
			    return rows.size() < BLOCK || flush();
		    });
		    lines.reset();
		    if (!flush() || std::fflush(files.keys) != 0 || std::fflush(files.text) != 0 ||
			std::ferror(files.keys) || std::ferror(files.text)) {
			    errors[k] = errno != 0 ? errno : EIO;
			    return;
		    }
		    std::rewind(files.keys);
		    std::rewind(files.text);
	    },
	    [&](size_t k, size_t slot) {
		    sources.joined(slot);
		    if (errors[k] != 0 && !failed) {
			    failed = true;
			    error = errors[k];
		    }
	    });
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
