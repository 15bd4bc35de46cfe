// The workers, and the join in order.
#include "workers.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "host.h"

namespace {

// Threads kept for the workers, so that each pass over a fleet does not
// make and end its own: one crew for work that owns its files, one for
// the rest.  A crew runs one pass at a time; a pass that finds it busy
// makes threads of its own.
class Crew {
public:
	explicit Crew(Files files) : files_(files) {}
	~Crew()
	{
		{
			std::lock_guard<std::mutex> lock(mutex_);
			quit_ = true;
		}
		wake_.notify_all();
		for (std::thread &thread : threads_)
			thread.join();
	}
	// task started on count threads, or on as many as the system gives;
	// 0 when the crew is busy.
	size_t start(size_t count, const std::function<void()> &task)
	{
		std::lock_guard<std::mutex> lock(mutex_);
		if (task_ != nullptr)
			return 0;
		while (threads_.size() < count) {
			try {
				threads_.emplace_back([this] { Serve(); });
			} catch (const std::system_error &) {
				break;
			}
		}
		task_ = &task;
		wanted_ = std::min(count, threads_.size());
		started_ = wanted_;
		wake_.notify_all();
		return started_;
	}
	// Once every thread started has returned from the task.
	void wait()
	{
		std::unique_lock<std::mutex> lock(mutex_);
		done_.wait(lock, [&] { return started_ == 0; });
		task_ = nullptr;
	}

private:
	Files files_;
	std::mutex mutex_;
	std::condition_variable wake_, done_;
	std::vector<std::thread> threads_;
	const std::function<void()> *task_ = nullptr;
	size_t wanted_ = 0, started_ = 0;  // threads yet to take the task, and not yet back
	bool quit_ = false;

	void Serve()
	{
		if (files_ == Files::Own)
			host::OwnFiles();
		std::unique_lock<std::mutex> lock(mutex_);
		for (;;) {
			wake_.wait(lock, [&] { return quit_ || wanted_ > 0; });
			if (quit_)
				return;
			wanted_--;
			const std::function<void()> &task = *task_;
			lock.unlock();
			task();
			lock.lock();
			if (--started_ == 0)
				done_.notify_all();
		}
	}
};

Crew &CrewFor(Files files)
{
	static Crew own(Files::Own), shared(Files::Shared);
	return files == Files::Own ? own : shared;
}

}  // namespace

void Ordered(size_t n, size_t jobs, size_t ahead, const std::function<void(size_t k, size_t slot)> &make,
    const std::function<void(size_t k, size_t slot)> &join, Files files)
{
	// The machines go out in batches of consecutive ones, a few for each
	// worker in flight, so the lock and a wake come once a batch, not
	// once a machine.  A thread is woken only when it waits for what was
	// just done, and idle workers only once half the batches in flight
	// are joined, so no thread wakes for nothing.
	const size_t NONE = SIZE_MAX;
	size_t per = std::max<size_t>(1, ahead / (jobs * 4));
	size_t flying = std::max<size_t>(1, ahead / per), slots = flying * per;
	size_t batches = (n + per - 1) / per;
	std::mutex mutex;
	std::condition_variable work, made;
	size_t next = 0, joined = 0, idle = 0, awaited = NONE;
	bool stop = false;
	struct Done {
		bool done = false;
		size_t count = 0;  // its machines made before any threw
		std::exception_ptr thrown;
	};
	std::vector<Done> done(flying);  // by batch slot: made, not yet joined

	bool own = false;  // the threads made for this pass alone
	std::function<void()> worker = [&] {
		if (own && files == Files::Own)
			host::OwnFiles();
		std::unique_lock<std::mutex> lock(mutex);
		for (;;) {
			while (!stop && next < batches && next >= joined + flying) {
				idle++;
				work.wait(lock);
				idle--;
			}
			if (stop || next >= batches)
				return;
			size_t b = next++, begin = b * per, end = std::min(n, begin + per), k = begin;
			lock.unlock();
			std::exception_ptr failure;
			try {
				for (; k < end; k++)
					make(k, k % slots);
			} catch (...) {
				failure = std::current_exception();
			}
			lock.lock();
			done[b % flying] = {true, k - begin, failure};
			if (awaited == b % flying)
				made.notify_one();
		}
	};
	Crew &crew = CrewFor(files);
	size_t started = crew.start(std::min(jobs, batches), worker);
	std::vector<std::thread> threads;
	if (started == 0) {
		own = true;
		for (size_t t = 0; t < jobs && t < batches; t++) {
			try {
				threads.emplace_back(worker);
			} catch (const std::system_error &) {
				break;  // as many as the system gives
			}
		}
	}
	auto finish = [&] {
		{
			std::lock_guard<std::mutex> lock(mutex);
			stop = true;
		}
		work.notify_all();
		if (!own)
			crew.wait();
		for (std::thread &thread : threads)
			thread.join();
	};
	if (started == 0 && threads.empty()) {
		for (size_t k = 0; k < n; k++) {
			make(k, k % slots);
			join(k, k % slots);
		}
		return;
	}
	try {
		for (size_t b = 0; b < batches; b++) {
			size_t slot = b % flying;
			Done batch;
			{
				std::unique_lock<std::mutex> lock(mutex);
				// The batches before b are joined: their slots free.
				joined = b;
				if (idle > 0 && joined + flying - next >= flying / 2)
					work.notify_all();
				while (!done[slot].done) {
					awaited = slot;
					made.wait(lock);
				}
				awaited = NONE;
				batch = std::move(done[slot]);
				done[slot] = Done();
			}
			for (size_t k = b * per; k < b * per + batch.count; k++)
				join(k, k % slots);
			if (batch.thrown)
				std::rethrow_exception(batch.thrown);
		}
	} catch (...) {
		finish();
		throw;
	}
	finish();
}

void Ranges(size_t n, size_t jobs, const std::function<void(size_t begin, size_t end)> &each)
{
	const size_t RANGE = 256;
	if (jobs <= 1 || n <= RANGE) {
		if (n > 0)
			each(0, n);
		return;
	}
	// A range a batch: nothing is joined, and a range is batch enough.
	Ordered((n + RANGE - 1) / RANGE, jobs, jobs * 4,
	    [&](size_t k, size_t) { each(k * RANGE, std::min(n, (k + 1) * RANGE)); }, [](size_t, size_t) {},
	    Files::Own);
}

bool WriteInOrder(FILE *out, size_t n, size_t jobs, const std::function<void(size_t k, std::string &lines)> &text)
{
	// A few k a piece, so that the pieces in flight stay small.
	const size_t PIECE = 64;
	bool written = true;
	InOrder<std::string>((n + PIECE - 1) / PIECE, jobs,
	    [&](size_t piece) {
		    std::string lines;
		    for (size_t k = piece * PIECE; k < std::min(n, (piece + 1) * PIECE); k++)
			    text(k, lines);
		    return lines;
	    },
	    [&](size_t, std::string &lines) {
		    written = written && std::fwrite(lines.data(), 1, lines.size(), out) == lines.size();
	    });
	return written && !std::ferror(out);
}
