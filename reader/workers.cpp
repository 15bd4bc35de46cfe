// The workers, and the join in order.
#include "workers.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

void Ordered(size_t n, size_t jobs, size_t ahead, const std::function<void(size_t k, size_t slot)> &make,
    const std::function<void(size_t k, size_t slot)> &join)
{
	std::mutex mutex;
	std::condition_variable work, made;
	size_t next = 0, joined = 0;
	bool stop = false;
	std::vector<char> done(ahead, 0);  // by slot: made, not yet joined
	std::vector<std::exception_ptr> thrown(ahead);

	auto worker = [&] {
		std::unique_lock<std::mutex> lock(mutex);
		for (;;) {
			work.wait(lock, [&] { return stop || next >= n || next < joined + ahead; });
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
				made.wait(lock, [&] { return done[slot] != 0; });
				done[slot] = 0;
				failure = thrown[slot];
				thrown[slot] = nullptr;
			}
			if (failure)
				std::rethrow_exception(failure);
			join(k, slot);
			{
				std::lock_guard<std::mutex> lock(mutex);
				joined = k + 1;
			}
			work.notify_all();
		}
	} catch (...) {
		finish();
		throw;
	}
	finish();
}
