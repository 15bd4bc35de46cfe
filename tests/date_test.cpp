// The reader's dates: which exist, their weekdays, months and text, and
// moments that sort as they happened.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "date.h"

namespace {

TEST(Dates, OnlyDatesThatExistHaveADay)
{
	struct Case {
		int year, month, day;
		bool exists;
	} cases[] = {
		{2026, 2, 28, true}, {2026, 2, 29, false}, {2024, 2, 29, true}, {2000, 2, 29, true}, {1900, 2, 29, false},
		{2026, 2, 30, false}, {2026, 4, 31, false}, {2026, 12, 31, true}, {1, 1, 1, true}, {0, 1, 1, false},
		{9999, 12, 31, true}, {2026, 13, 1, false}, {2026, 1, 0, false},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day);
		std::optional<Day> day = DayOf(c.year, c.month, c.day);
		ASSERT_EQ(day.has_value(), c.exists);
		if (day) {
			Civil back = CivilOf(*day);
			EXPECT_EQ(std::vector<int>({back.year, back.month, back.day}), std::vector<int>({c.year, c.month, c.day}));
		}
	}
	EXPECT_EQ(DayOf(1970, 1, 1), 0);
	EXPECT_EQ(DayOf(2026, 12, 25), 20812);
}

TEST(Dates, WeekdaysMonthsAndText)
{
	EXPECT_EQ(WeekdayOf(*DayOf(1970, 1, 1)), 4);	// a Thursday
	EXPECT_EQ(WeekdayOf(*DayOf(2026, 12, 27)), 0);
	EXPECT_EQ(WeekdayOf(*DayOf(1, 1, 1)), 1);
	EXPECT_EQ(DayName(WeekdayOf(*DayOf(2024, 2, 29))), "Thu");
	EXPECT_EQ(MonthName(12), "Dec");
	EXPECT_EQ(NextMonth(*DayOf(2026, 12, 25)), *DayOf(2027, 1, 1));
	EXPECT_EQ(NextMonth(*DayOf(2024, 1, 31)), *DayOf(2024, 2, 1));
	EXPECT_EQ(MonthText(MonthOf(*DayOf(2026, 12, 25))), "2026-12");
	EXPECT_EQ(MonthOf(*DayOf(2027, 1, 1)), MonthOf(*DayOf(2026, 12, 31)) + 1);
	EXPECT_EQ(YearOf(*DayOf(2026, 12, 31)), 2026);
	EXPECT_EQ(DateText(*DayOf(1, 1, 1)), "0001-01-01");
	EXPECT_EQ(DateText(*DayOf(2024, 2, 29)), "2024-02-29");
}

TEST(Dates, ADayGivenAsText)
{
	EXPECT_EQ(ParseDay("2026-12-25"), DayOf(2026, 12, 25));
	for (const char *bad : {"2026-02-30", " 026-01-01", "2026-+1-01", "0000-01-01", "2026-1-01", "2026-01-011",
		 "2026/01/01", ""})
		EXPECT_FALSE(ParseDay(bad).has_value()) << bad;
}

// A leap second sorts between its minute and the next; days before 1970
// come back whole.
TEST(Dates, MomentsSortAsTheyHappenedAndReadBack)
{
	Day day = *DayOf(2025, 12, 31);
	std::vector<Moment> moments = {MomentOf(day, 23, 59, 59), MomentOf(day, 23, 59, 60), MomentOf(day + 1, 0, 0, 0),
	    MomentOf(day, 10, 30, 60), MomentOf(day, 10, 31, 0)};
	EXPECT_LT(moments[0], moments[1]);
	EXPECT_LT(moments[1], moments[2]);
	EXPECT_LT(moments[3], moments[4]);
	char text[MOMENT_TEXT];
	MomentText(moments[1], 'T', text);
	EXPECT_STREQ(text, "2025-12-31T23:59:60");
	EXPECT_EQ(DayOfMoment(moments[1]), day);
	EXPECT_EQ(DayOfMoment(moments[2]), day + 1);
	Moment old = MomentOf(*DayOf(1, 1, 1), 0, 0, 0);
	EXPECT_EQ(DayOfMoment(old), *DayOf(1, 1, 1));
	MomentText(MomentOf(*DayOf(1969, 12, 31), 23, 59, 59), ' ', text);
	EXPECT_STREQ(text, "1969-12-31 23:59:59");
}

// A local moment's Unix time is exact in zones whose clocks change by half
// an hour, at odd minutes, twice in a month or by a whole day: each moment
// that happened in a year of such changes, every quarter of an hour, is
// the first second the zone shows it at.  Each zone on a thread of its own,
// as each thread keeps the offsets it was told.
TEST(Dates, ALocalMomentIsTheFirstSecondItHappened)
{
	const struct {
		const char *zone;
		int year;
	} zones[] = {{"Europe/Berlin", 2026}, {"Europe/Dublin", 2026}, {"Australia/Lord_Howe", 2026},
	    {"America/St_Johns", 2026}, {"Asia/Kathmandu", 1986}, {"Africa/Casablanca", 2019}, {"Pacific/Apia", 2011}};
	const char *before = std::getenv("TZ");
	std::string kept = before != nullptr ? before : "";
	for (const auto &z : zones) {
		SCOPED_TRACE(z.zone);
		setenv("TZ", z.zone, 1);
		tzset();
		std::thread([&] {
			auto shows = [](long long t, const Civil &civil, int seconds) {
				time_t at = (time_t)t;
				struct tm local;
				return localtime_r(&at, &local) != nullptr && local.tm_year + 1900 == civil.year &&
				    local.tm_mon + 1 == civil.month && local.tm_mday == civil.day &&
				    local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec == seconds;
			};
			int wrong = 0;
			for (Day day = *DayOf(z.year, 1, 1); day <= *DayOf(z.year, 12, 31); day++) {
				Civil civil = CivilOf(day);
				for (int seconds = 7; seconds < 86400; seconds += 900) {
					long long t = UnixTime(MomentOf(day, seconds / 3600, seconds / 60 % 60, seconds % 60));
					// A moment that never happened (the clock put forward) has no first second.
					bool happened = false;
					for (long long near = t - 7200; near <= t + 7200 && !happened; near += 900)
						happened = shows(near, civil, seconds);
					if (happened && (!shows(t, civil, seconds) || shows(t - 1800, civil, seconds) ||
							    shows(t - 3600, civil, seconds)) &&
					    wrong++ < 5)
						ADD_FAILURE() << civil.year << "-" << civil.month << "-" << civil.day << " "
							      << seconds << " s: " << t;
				}
			}
		}).join();
	}
	if (before != nullptr)
		setenv("TZ", kept.c_str(), 1);
	else
		unsetenv("TZ");
	tzset();
}

TEST(Dates, AWindowHoldsTheDaysFromSinceToUntil)
{
	Window all, from{DayOf(2026, 12, 1), std::nullopt}, both{DayOf(2026, 12, 1), DayOf(2026, 12, 31)};
	Day in = *DayOf(2026, 12, 1), out = *DayOf(2027, 1, 1);
	EXPECT_TRUE(all.holds(out));
	EXPECT_TRUE(from.holds(in) && from.holds(out) && !from.holds(in - 1));
	EXPECT_TRUE(both.holds(in) && both.holds(out - 1) && !both.holds(out));
}

// The years drawn run back from the last year with a start while no year
// goes without one, ten at most: a clock reset to 1980 is left out.
TEST(Dates, TheYearsDrawnEndAtAYearWithoutAStart)
{
	struct Case {
		std::set<int> years;
		std::optional<Years> drawn;
	} cases[] = {
	    {{}, std::nullopt},
	    {{2026}, Years{2026, 2026}},
	    {{1980, 2025, 2026}, Years{2025, 2026}},
	    {{2019, 2021, 2022, 2023, 2024, 2025, 2026}, Years{2021, 2026}},
	    {{2010, 2011, 2012, 2013, 2014, 2015, 2016, 2017, 2018, 2019, 2020, 2021}, Years{2012, 2021}},
	    {{1, 9999}, Years{9999, 9999}},
	};
	for (const Case &c : cases) {
		std::optional<Years> drawn = YearsDrawn(c.years);
		ASSERT_EQ(drawn.has_value(), c.drawn.has_value()) << c.years.size();
		if (drawn) {
			EXPECT_EQ(drawn->first, c.drawn->first) << *c.years.rbegin();
			EXPECT_EQ(drawn->last, c.drawn->last) << *c.years.rbegin();
		}
	}
}

}  // namespace
