// The report page within its limit: every machine's row always, the
// years of the quietest as far as they fit, and the page saying so.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "fleet.h"
#include "page.h"
#include "reader_helpers.h"

namespace {

class PageSize : public LogFolder {
protected:
	// The page of the fleet at most bytes long, read by jobs workers.
	std::string Page(long bytes, size_t jobs = 1)
	{
		std::vector<Input> inputs;
		for (const std::string &log : logs_)
			inputs.push_back({dir.file(log), log.substr(0, log.find('/'))});
		Logs logs(inputs, [](const std::string &) {}, [](const std::string &) {});
		std::string path = dir.file("page.html");
		FILE *out = std::fopen(path.c_str(), "wb");
		EXPECT_TRUE(WritePage(out, logs, Window{}, *DayOf(2026, 12, 31), std::nullopt, nullptr, "t", bytes,
		    MOST_MACHINES, jobs));
		std::fclose(out);
		return ReadFile(path);
	}
	// Thirty machines, each started on a day more of December than the
	// one before: pc00 the quietest.
	void SetUp() override
	{
		for (int m = 0; m < 30; m++) {
			std::string log;
			for (int day = 1; day <= m % 28 + 1; day++) {
				char date[16];
				std::snprintf(date, sizeof date, "Dec %02d 2026", day);
				log += (day > 1 ? "\r\n" : "") + Header(DayName(WeekdayOf(*DayOf(2026, 12, day))).c_str(), date,
				    "08:00:00 AM");
			}
			char name[8];
			std::snprintf(name, sizeof name, "pc%02d", m);
			logs_.push_back(Log(name, log));
		}
	}
	std::vector<std::string> logs_;
};

// How many machines' years the page's data holds.
size_t Held(const std::string &page)
{
	size_t from = page.find("\"details\":[") + 11, to = page.find("]}", from);
	std::string details = page.substr(from, to - from);
	return details.find('"') == std::string::npos ? 0 : std::count(details.begin(), details.end(), '\n');
}

TEST_F(PageSize, EveryRowAlwaysTheQuietestYearsAsFarAsTheyFit)
{
	std::string whole = Page(MOST_PAGE_BYTES), bare = Page(1);
	EXPECT_EQ(Held(whole), 30u);
	EXPECT_EQ(whole.find("id=\"held\""), std::string::npos);
	// Below its rows the page still holds them all, and no year.
	EXPECT_EQ(Held(bare), 0u);
	EXPECT_NE(bare.find("This page holds no machine's year of days"), std::string::npos);

	for (long bytes : {(long)whole.size() - 200, (long)(whole.size() + bare.size()) / 2}) {
		std::string page = Page(bytes);
		size_t held = Held(page);
		EXPECT_GT(held, 0u) << bytes;
		EXPECT_LT(held, 30u) << bytes;
		EXPECT_LE((long)page.size(), bytes);
		EXPECT_NE(page.find("holds the year of days of the " + std::to_string(held) + " quietest machines"),
		    std::string::npos)
		    << bytes;
	}
	// Every row whatever the limit, the quietest first.
	for (const std::string *page : {&whole, &bare}) {
		size_t rows = page->find("\"rows\":["), details = page->find("\"details\":[");
		EXPECT_EQ(std::count(page->begin() + rows, page->begin() + details, '\n'), 30);
		EXPECT_LT(page->find("[\"pc00\""), page->find("[\"pc29\""));
	}
}

// The workers each hold the years of the machines they read, and let the
// last go as their own exceed twice the page: the page is the same at
// every number of workers, whatever its limit.  Eight busy machines, each
// of 300 starts a day and each quieter than the next, hold years of more
// than twice a page of 40,000 bytes.
TEST_F(PageSize, TheSamePageAtEveryNumberOfWorkers)
{
	for (int m = 0; m < 8; m++) {
		std::string log;
		for (int day = 1; day <= 20 + m; day++) {
			char date[16];
			std::snprintf(date, sizeof date, "Dec %02d 2026", day);
			log += (day > 1 ? "\r\n" : "") +
			    Header(DayName(WeekdayOf(*DayOf(2026, 12, day))).c_str(), date, "08:00:00 AM");
			for (int start = 1; start < 300; start++)
				log += Time("08:30:00 AM");
		}
		logs_.push_back(Log("busy" + std::to_string(m), log));
	}
	std::string whole = Page(MOST_PAGE_BYTES), bare = Page(1);
	ASSERT_GT(Held(whole), 30u);
	for (long bytes : {1L, 300L, 40000L, (long)(whole.size() + bare.size()) / 2, (long)whole.size() - 200,
		 MOST_PAGE_BYTES}) {
		std::string one = Page(bytes);
		// Within 40,000 bytes the quietest machines' years still fit.
		if (bytes == 40000) {
			EXPECT_GT(Held(one), 0u);
		}
		for (size_t jobs : {2, 4, 8})
			EXPECT_EQ(Page(bytes, jobs), one) << bytes << " bytes, " << jobs << " workers";
	}
}

}  // namespace
