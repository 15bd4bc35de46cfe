// The DOS runtime's <time.h>.  DOS keeps local time: time() gives it as
// seconds since 1970 and localtime() takes it apart again, with no zone.
#ifndef TARVEL_DOS_TIME_H
#define TARVEL_DOS_TIME_H

#include <stddef.h>

typedef long long time_t;

struct tm {
	int tm_sec, tm_min, tm_hour;
	int tm_mday, tm_mon, tm_year;  // month 0-11, years since 1900
	int tm_wday, tm_yday, tm_isdst;
};

extern "C" {
time_t time(time_t *pnTime);
struct tm *localtime(const time_t *pnTime);
}

#endif
