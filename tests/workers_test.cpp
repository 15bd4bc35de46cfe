// The workers: every machine made once, joined in order, a bounded number
// in flight, and what one throws thrown where one reader would.
#include "workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <chrono>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Shape {
	size_t n, jobs;
};

const Shape SHAPES[] = {{0, 1}, {0, 7}, {1, 7}, {2, 7}, {5, 1}, {5, 2}, {100, 3}, {1000, 7}, {3, 64}};

TEST(Workers, EachMadeOnceAndJoinedInOrder)
{
	for (const Shape &shape : SHAPES) {
		SCOPED_TRACE("n " + std::to_string(shape.n) + ", jobs " + std::to_string(shape.jobs));
		std::vector<std::atomic<int>> made(shape.n);
		std::vector<size_t> joined;
		std::vector<std::string> results;
		InOrder<std::string>(
		    shape.n, shape.jobs,
		    [&](size_t k) {
			    made[k]++;
			    // Uneven work, so that later machines are often made first.
			    if (k % 7 == 0)
				    std::this_thread::sleep_for(std::chrono::microseconds(200));
			    return "machine " + std::to_string(k);
		    },
		    [&](size_t k, std::string &result) {
			    joined.push_back(k);
			    results.push_back(std::move(result));
		    });
		ASSERT_EQ(joined.size(), shape.n);
		for (size_t k = 0; k < shape.n; k++) {
			EXPECT_EQ(made[k].load(), 1) << k;
			EXPECT_EQ(joined[k], k);
			EXPECT_EQ(results[k], "machine " + std::to_string(k));
		}
	}
}

TEST(Workers, TheMachinesInFlightAreBounded)
{
	// A join that lags behind its workers: they must wait, not run ahead.
	const size_t n = 400, jobs = 6;
	std::atomic<size_t> in_flight{0}, most{0};
	InOrder<int>(
	    n, jobs,
	    [&](size_t) {
		    size_t now = ++in_flight;
		    size_t seen = most.load();
		    while (now > seen && !most.compare_exchange_weak(seen, now)) {
		    }
		    return 0;
	    },
	    [&](size_t k, int &) {
		    if (k % 50 == 0)
			    std::this_thread::sleep_for(std::chrono::milliseconds(5));
		    in_flight--;
	    });
	EXPECT_LE(most.load(), InFlight(jobs));
	EXPECT_GT(most.load(), 1u);  // the workers did run at once
}

TEST(Workers, AFailureIsThrownAfterTheMachinesBeforeIt)
{
	for (size_t jobs : {1, 2, 7}) {
		for (size_t bad : {0, 1, 37, 199}) {
			SCOPED_TRACE("jobs " + std::to_string(jobs) + ", failing " + std::to_string(bad));
			std::vector<size_t> joined;
			std::atomic<size_t> made_past{0};
			try {
				InOrder<size_t>(
				    200, jobs,
				    [&](size_t k) {
					    if (k == bad)
						    throw std::runtime_error("machine " + std::to_string(k));
					    if (k > bad + InFlight(jobs))
						    made_past++;
					    return k;
				    },
				    [&](size_t k, size_t &) { joined.push_back(k); });
				ADD_FAILURE() << "nothing thrown";
			} catch (const std::runtime_error &e) {
				EXPECT_EQ(std::string(e.what()), "machine " + std::to_string(bad));
			}
			ASSERT_EQ(joined.size(), bad);
			for (size_t k = 0; k < bad; k++)
				EXPECT_EQ(joined[k], k);
			// The workers stop: none runs far past the failure.
			EXPECT_EQ(made_past.load(), 0u);
		}
	}
}

TEST(Workers, AFailingJoinStopsTheWorkers)
{
	std::atomic<size_t> made{0};
	EXPECT_THROW(InOrder<int>(
			 10000, 4,
			 [&](size_t) {
				 made++;
				 return 0;
			 },
			 [&](size_t k, int &) {
				 if (k == 10)
					 throw std::runtime_error("join");
			 }),
	    std::runtime_error);
	EXPECT_LE(made.load(), 11 + InFlight(4));
}

// A sort by the workers gives what one sort gives, the parts and the
// merges uneven: strings that share long prefixes, each once.
TEST(Workers, ASortInPartsIsTheOneSort)
{
	for (size_t n : {0, 1, 4095, 4096 * 3 + 17, 60000}) {
		std::vector<std::string> items;
		std::mt19937 random((unsigned)n);
		for (size_t i = 0; i < n; i++)
			items.push_back("pc" + std::to_string(random() % 7) + "-" + std::to_string(i));
		std::vector<std::string> one = items;
		std::sort(one.begin(), one.end());
		for (size_t jobs : {1, 2, 3, 7, 15}) {
			SCOPED_TRACE("n " + std::to_string(n) + ", jobs " + std::to_string(jobs));
			std::vector<std::string> parted = items;
			SortInParallel(parted, jobs, std::less<std::string>());
			EXPECT_EQ(parted, one);
		}
	}
}

}  // namespace
