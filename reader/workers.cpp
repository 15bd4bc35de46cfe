// The workers, and the join in order.
#include "workers.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

void Ordered(size_t n, size_t jobs, size_t ahead, const std::function<void(size_t k, size_t slot)> &make,
    const std::function<void(size_t k, size_t slot)> &join)
{
	// One lock for each machine a worker makes and each the caller joins;
	// a thread is woken only when it waits for what was just done, and
	// idle workers only once half the machines in flight are joined, so
	// no thread wakes for nothing.
	const size_t NONE = SIZE_MAX;
	std::mutex mutex;
	std::condition_variable work, made;
	size_t next = 0, joined = 0, idle = 0, awaited = NONE;
	bool stop = false;
	std::vector<char> done(ahead, 0);  // by slot: made, not yet joined
	std::vector<std::exception_ptr> thrown(ahead);

	auto worker = [&] {
		std::unique_lock<std::mutex> lock(mutex);
		for (;;) {
			while (!stop && next < n && next >= joined + ahead) {
				idle++;
				work.wait(lock);
				idle--;
			}
			if (stop || next >= n)
				return;
			size_t k = next++, slot = k % ahead;
			lock.unlock();
			std::exception_ptr failure;
			try {
				make(k, slot);
			} catch (...) {
				failure = std::current_exception();
			}
			lock.lock();
			thrown[slot] = failure;
			done[slot] = 1;
			if (awaited == slot)
				made.notify_one();
		}
	};
	std::vector<std::thread> threads;
	for (size_t t = 0; t < jobs && t < n; t++) {
		try {
			threads.emplace_back(worker);
		} catch (const std::system_error &) {
			break;  // as many as the system gives
		}
	}
	auto finish = [&] {
		{
			std::lock_guard<std::mutex> lock(mutex);
			stop = true;
		}
		work.notify_all();
		for (std::thread &thread : threads)
			thread.join();
	};
	if (threads.empty()) {
		for (size_t k = 0; k < n; k++) {
			make(k, k % ahead);
			join(k, k % ahead);
		}
		return;
	}
	try {
		for (size_t k = 0; k < n; k++) {
			size_t slot = k % ahead;
			std::exception_ptr failure;
			{
				std::unique_lock<std::mutex> lock(mutex);
				// The machines before k are joined: their slots free.
				joined = k;
				if (idle > 0 && joined + ahead - next >= ahead / 2)
					work.notify_all();
				while (!done[slot]) {
					awaited = slot;
					made.wait(lock);
				}
				awaited = NONE;
				done[slot] = 0;
				failure = thrown[slot];
				thrown[slot] = nullptr;
			}
			if (failure)
				std::rethrow_exception(failure);
			join(k, slot);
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
	InOrder<char>(
	    (n + RANGE - 1) / RANGE, jobs,
	    [&](size_t k) {
		    each(k * RANGE, std::min(n, (k + 1) * RANGE));
		    return 0;
	    },
	    [](size_t, char &) {});
}
