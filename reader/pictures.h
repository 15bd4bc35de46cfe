// The pictures of the starts: the calendar of days and the hours of the
// week, drawn from two readings of the logs.
#ifndef STARTLOG_PICTURES_H
#define STARTLOG_PICTURES_H

#include <optional>

#include "date.h"
#include "fleet.h"
#include "output.h"

// Draws the starts in the window into the calendar, the hours or both
// (null when not asked for; each opened, its path naming it), of the
// machines quiet for quiet days on the reference day when it is given.  A
// fleet too large to draw whole is drawn as its fleet row and the
// machines quiet longest, as many as fit the picture's limits; the logs
// that could not be read are left out.  The years drawn are those of
// YearsDrawn: starts before them, unless --since asks for them, and after
// the reference day are a clock far off, left out and named, the run
// failed.  A calendar asked for more days than it draws is said and not
// drawn, the hours all the same.  Says
// which were drawn whole, to be put in place; throws a Failure when it
// cannot draw.  The machines are read by jobs workers.
struct Drawings {
	bool calendar = false, hours = false;
};
Drawings DrawPictures(Logs &logs, const Window &window, Day reference, std::optional<long> quiet,
    ReplacedFile *calendar, ReplacedFile *hours, size_t jobs = 1);

#endif
