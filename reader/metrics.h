// The machines' records as metrics, in the text format that Prometheus
// and node exporter's textfile collector read.
#ifndef STARTLOG_METRICS_H
#define STARTLOG_METRICS_H

#include <cstdio>
#include <string>
#include <vector>

#include "summary.h"

// A label's value as the format quotes it: \\, \" and \n escaped.  Names
// and paths are given Escaped, valid UTF-8 and each its own.
std::string LabelValue(const std::string &text);

// Each machine's starts, last start and state, and the fleet's numbers, every
// sample labelled fleet="FOLDER" when fleet is not empty; names and the
// folder Escaped.  False when a write failed.
// left_out: the machines beyond --max-machines, counted and not written.
// The machines' series are made by jobs workers.
bool WriteMetrics(FILE *out, const std::vector<Record> &records, size_t unreadable, const std::string &fleet,
    size_t left_out = 0, size_t jobs = 1);

#endif
