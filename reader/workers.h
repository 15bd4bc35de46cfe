// A fleet read on several threads: each machine read whole by one worker,
// what it found handed on in the order one reader would give.
#ifndef STARTLOG_WORKERS_H
#define STARTLOG_WORKERS_H

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Runs make(k, slot) for each k, on the calling thread when jobs is 1,
// else on jobs threads, each taking a few consecutive k at a time; join(k,
// slot) is called on the calling thread for k from 0 to n - 1 in turn,
// once make(k, slot) is done.  slot is below ahead, and at most ahead
// machines are made and not yet joined, so memory stays flat however many
// there are.  What make throws is thrown here once the machines before it
// are joined, the other workers stopped; what join throws stops them too.
// With Files::Own each worker's open files are its own (host::OwnFiles):
// for work that closes every file it opens, and hands none on.
enum class Files { Shared, Own };
void Ordered(size_t n, size_t jobs, size_t ahead, const std::function<void(size_t k, size_t slot)> &make,
    const std::function<void(size_t k, size_t slot)> &join, Files files = Files::Shared);

// The machines in flight for jobs workers: enough that one slow machine
// does not stall the others and each worker takes a batch of them at a
// time, few enough to hold.
inline size_t InFlight(size_t jobs)
{
	return jobs * 32;
}

// What make(k) gives, for each k from 0 to n - 1, handed to join(k,
// result) in k order; as Ordered.  A result joined is let go by the
// worker that makes the next in its slot: what a worker allocated is not
// freed one result at a time on the joining thread, where each free would
// wait on the worker's heap.
template <typename Result, typename Make, typename Join>
void InOrder(size_t n, size_t jobs, Make &&make, Join &&join, Files files = Files::Shared)
{
	if (jobs <= 1 || n <= 1) {
		for (size_t k = 0; k < n; k++) {
			Result result = make(k);
			join(k, result);
		}
		return;
	}
	size_t ahead = InFlight(jobs);
	std::vector<std::optional<Result>> slots(ahead);
	Ordered(
	    n, jobs, ahead,
	    [&](size_t k, size_t slot) {
		    slots[slot].reset();
		    slots[slot].emplace(make(k));
	    },
	    [&](size_t k, size_t slot) { join(k, *slots[slot]); }, files);
}

// What text(k, lines) adds to lines for each k from 0 to n - 1, written
// to out in k order, made by jobs workers a few k at a time.  False once a
// write has failed.
bool WriteInOrder(FILE *out, size_t n, size_t jobs, const std::function<void(size_t k, std::string &lines)> &text);

// items in the order less gives, sorted by jobs workers: a part each,
// then the parts merged two at a time.  less must tell every two items
// apart, so the order is the one a single sort gives.
template <typename T, typename Less>
void SortInParallel(std::vector<T> &items, size_t jobs, Less less)
{
	const size_t PART = 4096;
	size_t n = items.size(), parts = std::min(jobs, n / PART);
	if (parts <= 1) {
		std::sort(items.begin(), items.end(), less);
		return;
	}
	// Their places sorted, not the items: an item is moved once.
	std::vector<size_t> order(n), merged(n), from(parts + 1);
	for (size_t i = 0; i < n; i++)
		order[i] = i;
	for (size_t k = 0; k <= parts; k++)
		from[k] = n * k / parts;
	auto before = [&](size_t a, size_t b) { return less(items[a], items[b]); };
	auto apart = [&](size_t count, const std::function<void(size_t)> &each) {
		Ordered(count, count, count, [&](size_t k, size_t) { each(k); }, [](size_t, size_t) {});
	};
	apart(parts, [&](size_t k) { std::sort(order.begin() + (long)from[k], order.begin() + (long)from[k + 1], before); });
	for (size_t width = 1; width < parts; width *= 2) {
		apart((parts + 2 * width - 1) / (2 * width), [&](size_t pair) {
			size_t low = from[pair * 2 * width], middle = from[std::min(parts, pair * 2 * width + width)],
			       high = from[std::min(parts, pair * 2 * width + 2 * width)];
			std::merge(order.begin() + (long)low, order.begin() + (long)middle, order.begin() + (long)middle,
			    order.begin() + (long)high, merged.begin() + (long)low, before);
		});
		order.swap(merged);
	}
	std::vector<T> sorted(n);
	apart(parts, [&](size_t k) {
		for (size_t at = from[k]; at < from[k + 1]; at++)
			sorted[at] = std::move(items[order[at]]);
	});
	items.swap(sorted);
}

// Runs each(begin, end) over ranges that cover 0 to n - 1, on jobs
// threads, in no order: for looks at many files, each its own, and files
// closed where they are opened.
void Ranges(size_t n, size_t jobs, const std::function<void(size_t begin, size_t end)> &each);

#endif
