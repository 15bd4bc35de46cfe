// The report page: the fleet at a glance and each machine on a click, one
// HTML file that needs nothing from anywhere else.
#ifndef STARTLOG_PAGE_H
#define STARTLOG_PAGE_H

#include <cstdio>
#include <optional>
#include <string>

#include "date.h"
#include "fleet.h"
#include "inventory.h"
#include "summary.h"

// The page of the machines' records, in the order of --machines, read
// with each log once: the summary, the machines' table (sortable and
// searched by its script, its first rows plain HTML for a reader without
// scripts), the fleet's year and week, and each machine's own as far as
// most_bytes lets them in, the quietest first, the page saying so when
// not all fit; beyond most_machines, the least telling machines left out
// and counted; the machines read by jobs workers.  False when a write
// failed.
const long MOST_PAGE_BYTES = 16L << 20;
bool WritePage(FILE *out, Logs &logs, const Window &window, Day reference, std::optional<long> quiet,
    const Inventory *inventory, const std::string &title, long most_bytes = MOST_PAGE_BYTES,
    size_t most_machines = SIZE_MAX, size_t jobs = 1);

#endif
