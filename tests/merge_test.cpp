// Many logs in one time order, a batch at a time.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "log.h"
#include "merge.h"
#include "reader_helpers.h"

namespace {

// Logs in files, as a merge reads them.
struct Files : Sources {
	explicit Files(const std::vector<std::string> &paths) : paths(paths), open_(paths.size()) {}
	size_t count() const override { return paths.size(); }
	void open(size_t log) override
	{
		opened++;
		// Both callbacks fail the test, since every log made here is well formed.
		open_[log] = std::make_unique<LogStream>(paths[log], "m", [](const std::string &what) { ADD_FAILURE() << what; },
		    [](const std::string &line) { ADD_FAILURE() << line; });
		EXPECT_TRUE(open_[log]->open());
	}
	bool next(size_t log, Row &row) override
	{
		Start start;
		if (!open_[log]->next(start))
			return false;
		// Only the moment is filled in; row.log is not set here.
		row.moment = start.moment();
		return true;
	}
	void close(size_t log) override
	{
		closed++;
		open_[log].reset();
	}

	// A reference, so the caller's vector must outlive this object.
	const std::vector<std::string> &paths;
	size_t opened = 0, closed = 0;

private:
	std::vector<std::unique_ptr<LogStream>> open_;
};

// Merging in batches gives what one merge of every log does, for logs
// whose clock went back too.
TEST(Merge, BatchesGiveWhatOneMergeGivesEachLogOpenedAndClosedOnce)
{
	TempDir dir;
	// The fixed seed gives the same logs on every run.
	std::mt19937 random(19);
	std::vector<std::string> paths;
	for (int i = 0; i < 40; i++) {
		std::string log;
		int days = 1 + random() % 4;
		for (int d = 0; d < days; d++) {
			// Days are drawn from 20 to 23 in no order, so a later header may carry an earlier
			// date.
			int day = 20 + random() % 4;
			char header[128];
			// The weekday is worked out from the date, because the reader reports one that does
			// not match.
			std::snprintf(header, sizeof header, "~The Computer was started on %s, Dec %02d 2026 at %02d:00:00 AM\r\n",
			    DayName(WeekdayOf(*DayOf(2026, 12, day))).c_str(), day, 1 + (int)(random() % 3));
			log += (d > 0 ? "\r\n" : "") + std::string(header);
			// A 09:00:00 AM may come before a 05:00:00 AM, so the clock goes back within a day
			// too.
			for (int t = random() % 3; t > 0; t--)
				log += Time(random() % 2 ? "05:00:00 AM" : "09:00:00 AM");
		}
		paths.push_back(dir.file("log" + std::to_string(i)));
		WriteFile(paths.back(), log);
	}
	auto merged = [&](size_t batch) {
		Files files(paths);
		std::vector<std::pair<Moment, uint32_t>> rows;
		Merge(files, batch, [&](const Row &row) {
			rows.push_back({row.moment, row.log});
			return true;
		});
		EXPECT_EQ(files.opened, paths.size());
		EXPECT_EQ(files.closed, paths.size());
		return rows;
	};
	// A batch of 1000 holds all 40 logs, which makes this the single merge the others are compared
	// with.
	auto all = merged(1000);
	EXPECT_GT(all.size(), 100u);
	// So few distinct times make ties between logs common, and as the rows include the log's
	// number, ties must come out in the same order too.
	for (size_t batch : {2, 3, 7})
		EXPECT_EQ(merged(batch), all) << "batches of " << batch;
}

}  // namespace
