// Days and moments, the one form a date takes inside startlog: a day is
// counted from 1970-01-01 in the proleptic Gregorian calendar, a moment is
// a day and a time of day in one sort key.  Only this room takes them
// apart; the calendar is C++20's.
#ifndef STARTLOG_DATE_H
#define STARTLOG_DATE_H

#include <chrono>
#include <optional>
#include <set>
#include <string>

using Day = long;

// A day's year, month (1-12) and day of the month (1-31).
struct Civil {
	int year, month, day;
};

// The day of a date, or nothing when there is no such date (Feb 30, a
// year before 1).  Inline, as the log's every header takes it.
inline std::optional<Day> DayOf(int year, int month, int day)
{
	std::chrono::year_month_day date{
	    std::chrono::year(year), std::chrono::month((unsigned)month), std::chrono::day((unsigned)day)};
	if (year < 1 || !date.ok())
		return std::nullopt;
	return std::chrono::sys_days(date).time_since_epoch().count();
}
Civil CivilOf(Day day);
int YearOf(Day day);
// 0 Sunday .. 6 Saturday.
inline int WeekdayOf(Day day)
{
	return (int)std::chrono::weekday(std::chrono::sys_days(std::chrono::days(day))).c_encoding();
}
Day NextMonth(Day day);  // the first day of the month after day's

// Today, in local time.
Day Today();

// A month as one number, months in order, and its YYYY-MM.
int MonthOf(Day day);
std::string MonthText(int month);

// A day given as YYYY-MM-DD, one that exists; nothing otherwise.
std::optional<Day> ParseDay(const char *text);
// YYYY-MM-DD.
std::string DateText(Day day);

// Night and the weekend, as every output counts and says them: a start
// from 22:00:00 to 05:59:59, a start on Saturday or Sunday.
const char NIGHT_TEXT[] = "22:00:00 to 05:59:59", WEEKEND_TEXT[] = "Saturday and Sunday";
inline bool AtNight(int hour)
{
	return hour >= 22 || hour < 6;
}
inline bool AtWeekend(int weekday)
{
	return weekday == 0 || weekday == 6;
}

// The years the pictures draw and the page covers, of the years with a
// start on or before the reference day: the last, and each year before it
// while the year before that has starts too, MOST_YEARS at most.  Starts
// in other years are of a clock far off (a DOS machine's reset to 1980)
// and are left out.  Nothing when there is no year.
const int MOST_YEARS = 10;
struct Years {
	int first, last;
	bool holds(int year) const { return year >= first && year <= last; }
};
std::optional<Years> YearsDrawn(const std::set<int> &years);

// The names the log uses: a weekday from 0 Sunday, a month from 1 January.
std::string DayName(int weekday);
std::string MonthName(int month);

// A moment: its day and a time of day on a 24-hour clock whose minutes
// may end with a leap second (:60).  Moments sort as they happened.
using Moment = long long;
const int MINUTE_SECONDS = 61;
inline Moment MomentOf(Day day, int hour, int minute, int second)
{
	return ((Moment)day * 24 * 60 + hour * 60 + minute) * MINUTE_SECONDS + second;
}
Day DayOfMoment(Moment moment);
// The Unix time of a moment of local time, as TZ gives it: in the hour a
// clock goes back, the earlier; a time the clock skipped, at the offset
// before the change.
long long UnixTime(Moment moment);
// YYYY-MM-DD, the separator, hh:mm:ss, into text.
const int MOMENT_TEXT = 32;
void MomentText(Moment moment, char separator, char (&text)[MOMENT_TEXT]);

// The days asked for, each end open when not given.
struct Window {
	std::optional<Day> since, until;
	bool holds(Day day) const { return (!since || day >= *since) && (!until || day <= *until); }
};

#endif
