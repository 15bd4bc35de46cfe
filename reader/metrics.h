// The machines' records as metrics, in the text format that Prometheus
// and node exporter's textfile collector read.
#ifndef STARTLOG_METRICS_H
#define STARTLOG_METRICS_H

#include <cstdio>
#include <string>
#include <vector>

#include "summary.h"

// A label's value as the format quotes it: \\, \" and \n escaped, a byte
// that is no part of a UTF-8 character as the text \xNN, and a backslash
// that would read as such as \x5c, so that no two names meet.
std::string LabelValue(const std::string &text);

// Each machine's starts and last start, and the fleet's numbers, every
// sample labelled fleet="FOLDER" when fleet is not empty.  False when a
// write failed.
bool WriteMetrics(FILE *out, const std::vector<Record> &records, size_t unreadable, const std::string &fleet);

#endif
