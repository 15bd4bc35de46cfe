// The pictures of the starts: the calendar of days and the hours of the
// week, drawn from two readings of every log.
#ifndef STARTLOG_PICTURES_H
#define STARTLOG_PICTURES_H

#include "date.h"
#include "fleet.h"
#include "output.h"

// Draws the starts in the window into the calendar, the hours or both
// (null when not asked for), replacing each only when it is whole and
// every log was read.  Throws a Failure when it cannot draw.
void DrawPictures(Logs &logs, const Window &window, ReplacedFile *calendar, ReplacedFile *hours);

#endif
