// The calendar arithmetic, on std::chrono's civil calendar.
#include "date.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "host.h"
#include "logline.h"

namespace chrono = std::chrono;

namespace {

// Turns day numbers into civil dates and text and back, and moments into days, Unix times and
// text. The date work goes through std::chrono's calendar, while the time of day is plain
// arithmetic on minutes of 61 seconds. Local time comes from the host, and where it has none UTC
// is used instead.
chrono::sys_days Days(Day day)
{
	return chrono::sys_days(chrono::days(day));
}

chrono::year_month_day Ymd(Day day)
{
	return chrono::year_month_day(Days(day));
}

}  // namespace

Civil CivilOf(Day day)
{
	chrono::year_month_day date = Ymd(day);
	return {(int)date.year(), (int)(unsigned)date.month(), (int)(unsigned)date.day()};
}

int YearOf(Day day)
{
	return (int)Ymd(day).year();
}

Day NextMonth(Day day)
{
	chrono::year_month_day date = Ymd(day);
	// The day is dropped before the month is added, so January 31 leads to February 1, and
	// December carries into the next year.
	chrono::year_month next = chrono::year_month(date.year(), date.month()) + chrono::months(1);
	return chrono::sys_days(next / 1).time_since_epoch().count();
}

Day Today()
{
	time_t now = time(nullptr);
	host::LocalDate local;
	if (!host::Local(now, local))
		return (Day)(now / 86400);
	return *DayOf(local.year, local.month, local.day);
}

int MonthOf(Day day)
{
	chrono::year_month_day date = Ymd(day);
	// March 2024 is 2024 * 12 + 2 = 24290; MonthText divides by 12 to get 2024 and remainder 2,
	// month 03.
	return (int)date.year() * 12 + (int)(unsigned)date.month() - 1;
}

std::string MonthText(int month)
{
	char text[16];
	std::snprintf(text, sizeof text, "%04d-%02d", month / 12, month % 12 + 1);
	return text;
}

std::optional<Day> ParseDay(const char *text)
{
	// The length is tested first, so the fixed positions read after it lie inside the text.
	if (std::strlen(text) != 10 || text[4] != '-' || text[7] != '-')
		return std::nullopt;
	int field[3] = {}, at = 0;
	for (int i = 0; i < 10; i++) {
		if (i == 4 || i == 7) {
			at++;
			continue;
		}
		if (text[i] < '0' || text[i] > '9')
			return std::nullopt;
		field[at] = field[at] * 10 + (text[i] - '0');
	}
	// The digits may still name no real date, such as 2023-02-30; DayOf then returns nothing.
	return DayOf(field[0], field[1], field[2]);
}

std::string DateText(Day day)
{
	Civil date = CivilOf(day);
	char text[16];
	std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
	return text;
}

std::string DayName(int weekday)
{
	return std::string(WEEKDAY_NAMES + NAME_WIDTH * weekday, NAME_WIDTH);
}

std::string MonthName(int month)
{
	return std::string(MONTH_NAMES + NAME_WIDTH * (month - 1), NAME_WIDTH);
}

Day DayOfMoment(Moment moment)
{
	const Moment DAY = 24 * 60 * MINUTE_SECONDS;
	// Division rounds toward zero, so negative moments are shifted to round down: -1 and -87840
	// are both in day -1, and -87841 is in day -2.
	return (Day)(moment >= 0 ? moment / DAY : -((-moment - 1) / DAY) - 1);
}

namespace {

// Seconds east of UTC at a Unix time, as the system's clock says.
long long Asked(long long unix_time)
{
	host::LocalDate local;
	return host::Local(unix_time, local) ? local.offset : 0;
}

// The same, asked once an hour of the times asked: a zone's offset
// changes at most once in an hour, so when the hour's first and last
// seconds agree, it holds all through.  The system takes one lock for
// the whole process at each question, and the workers ask many at once;
// each thread keeps the hours it asked of.
long long Offset(long long unix_time)
{
	struct Hour {
		long long hour = LLONG_MIN, offset = 0;
		bool even = false;
	};
	static thread_local Hour kept[64];
	long long hour = unix_time >= 0 ? unix_time / 3600 : -((-unix_time - 1) / 3600) - 1;
	Hour &h = kept[(unsigned long long)hour % 64];
	if (h.hour != hour) {
		h.hour = hour;
		h.offset = Asked(hour * 3600);
		h.even = Asked(hour * 3600 + 3599) == h.offset;
	}
	return h.even ? h.offset : Asked(unix_time);
}

}  // namespace

long long UnixTime(Moment moment)
{
	Day day = DayOfMoment(moment);
	long long time = moment - MomentOf(day, 0, 0, 0), minutes = time / MINUTE_SECONDS;
	// The wall clock read as if it were UTC. A second of 60 becomes the first second of the next
	// minute.
	long long wall = (long long)day * 86400 + minutes * 60 + time % MINUTE_SECONDS;
	// A clock changes at most once in two days: the offsets a day before
	// and a day after are the two it can have.
	long long before = Offset(wall - 86400), after = Offset(wall + 86400);
	// An offset fits if the zone really has it at the time it yields. When clocks go back from +2
	// to +1 hours, 02:30 fits both, and the smaller result is the earlier. In a skipped hour
	// neither fits, and the offset before is taken.
	bool early = Offset(wall - before) == before, late = Offset(wall - after) == after;
	if (early && late)
		return std::min(wall - before, wall - after);
	return late && !early ? wall - after : wall - before;
}

// Listings write many moments of one day in turn: the day's text is kept,
// the time's digits written here (snprintf was a third of a listing), a
// day kept for each thread that writes them.
void MomentText(Moment moment, char separator, char (&text)[MOMENT_TEXT])
{
	static thread_local Day known = LONG_MIN;
	static thread_local char date[16];
	Day day = DayOfMoment(moment);
	if (day != known) {
		Civil civil = CivilOf(day);
		std::snprintf(date, sizeof date, "%04d-%02d-%02d", civil.year, civil.month, civil.day);
		known = day;
	}
	int time = (int)(moment - MomentOf(day, 0, 0, 0)), minutes = time / MINUTE_SECONDS;
	int fields[3] = {minutes / 60, minutes % 60, time % MINUTE_SECONDS};
	std::memcpy(text, date, 10);
	text[10] = separator;
	for (int i = 0; i < 3; i++) {
		text[11 + 3 * i] = (char)('0' + fields[i] / 10);
		text[12 + 3 * i] = (char)('0' + fields[i] % 10);
		text[13 + 3 * i] = i < 2 ? ':' : '\0';
	}
}

std::optional<Years> YearsDrawn(const std::set<int> &years)
{
	if (years.empty())
		return std::nullopt;
	Years drawn = {*years.rbegin(), *years.rbegin()};
	while (drawn.last - drawn.first + 1 < MOST_YEARS && years.count(drawn.first - 1) > 0)
		drawn.first--;
	return drawn;
}
