// Instants that exercise the 12-hour clock, zero padding and the
// calendar, with the lines tarvel writes for them.
#ifndef TARVEL_TEST_INSTANTS_H
#define TARVEL_TEST_INSTANTS_H

#include <time.h>

#include "helpers.h"

struct Instant {
	struct tm when;
	const char *header;	// the header line, without its line end
	const char *clock;	// columns 49-59
};

const Instant INSTANTS[] = {
	{At(2026, 12, 22, 0, 5, 9), "~The Computer was started on Tue, Dec 22 2026 at 12:05:09 AM", "12:05:09 AM"},
	{At(2026, 12, 22, 12, 0, 0), "~The Computer was started on Tue, Dec 22 2026 at 12:00:00 PM", "12:00:00 PM"},
	{At(2026, 12, 22, 13, 7, 0), "~The Computer was started on Tue, Dec 22 2026 at 01:07:00 PM", "01:07:00 PM"},
	{At(2027, 1, 1, 9, 30, 5), "~The Computer was started on Fri, Jan 01 2027 at 09:30:05 AM", "09:30:05 AM"},
	{At(2026, 5, 31, 23, 59, 59), "~The Computer was started on Sun, May 31 2026 at 11:59:59 PM", "11:59:59 PM"},
	{At(2000, 2, 29, 11, 59, 59), "~The Computer was started on Tue, Feb 29 2000 at 11:59:59 AM", "11:59:59 AM"},
};

#endif
