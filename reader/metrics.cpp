// Metrics for the monitoring a fleet already runs.
#include "metrics.h"

#include <functional>

#include "escape.h"
#include "host.h"
#include "workers.h"

namespace {

const char *StateWord(LogState::Kind kind)
{
	static const char *const WORDS[] = {"read", "never_started", "no_log", "unreadable", "refused"};
	return WORDS[kind];
}

// Why a log was not read, as a label keeps it: without the figures in
// brackets, which change from one run to the next and would make each run
// a series of its own, and short.
std::string Reason(const std::string &why)
{
	const size_t MOST = 80;
	std::string reason = why.substr(0, why.find(" ("));
	if (reason.size() > MOST) {
		size_t cut = MOST;
		while (cut > 0 && (reason[cut] & 0xC0) == 0x80)
			cut--;
		reason.resize(cut);
	}
	return reason;
}

}  // namespace

std::string LabelValue(const std::string &text)
{
	std::string value;
	for (char c : text)
		if (c == '\\')
			value += "\\\\";
		else if (c == '"')
			value += "\\\"";
		else if (c == '\n')
			value += "\\n";
		else
			value += c;
	return value;
}

bool WriteMetrics(FILE *out, const std::vector<Record> &records, size_t unreadable, const std::string &fleet,
    size_t left_out, size_t jobs)
{
	std::string fleet_label = fleet.empty() ? "" : "fleet=\"" + LabelValue(Escaped(fleet)) + "\"";
	auto family = [&](const char *name, const char *type, const char *help) {
		std::fprintf(out, "# HELP %s %s\n# TYPE %s %s\n", name, help, name, type);
	};
	auto fleet_sample = [&](const char *name, unsigned long long value) {
		std::fprintf(out, "%s%s%s%s %llu\n", name, fleet.empty() ? "" : "{", fleet_label.c_str(),
		    fleet.empty() ? "" : "}", value);
	};
	auto labels = [&](const Record &r) {
		return "{" + fleet_label + (fleet.empty() ? "" : ",") + "machine=\"" + LabelValue(Escaped(r.machine)) +
		    "\"}";
	};
	size_t never = 0;
	for (const Record &r : records)
		never += r.never();

	// The zone the logs' local times were read in: a fleet's last starts
	// are right only in the zone its clocks keep.
	family("tarvel_clock_zone_info", "gauge", "The time zone the logs' local times are read in, as zone.");
	std::fprintf(out, "tarvel_clock_zone_info{%s%szone=\"%s\"} 1\n", fleet_label.c_str(), fleet.empty() ? "" : ",",
	    LabelValue(Escaped(host::ZoneName())).c_str());
	family("tarvel_machines", "gauge", "The machines read, each machine's logs together.");
	fleet_sample("tarvel_machines", records.size());
	family("tarvel_machines_never_started", "gauge", "The machines whose logs hold no start, or that have no log.");
	fleet_sample("tarvel_machines_never_started", never);
	family("tarvel_logs_unreadable", "gauge", "The logs that could not be read, and are left out.");
	fleet_sample("tarvel_logs_unreadable", unreadable);
	family("tarvel_machines_left_out", "gauge",
	    "The machines beyond --max-machines, left out of these metrics: folders without a log first, then those "
	    "that started last.");
	fleet_sample("tarvel_machines_left_out", left_out);
	// A series a machine, made by the workers.
	auto each = [&](const std::function<void(const Record &r, std::string &lines)> &series) {
		return WriteInOrder(
		    out, records.size(), jobs, [&](size_t k, std::string &lines) { series(records[k], lines); });
	};
	family("tarvel_starts_total", "counter", "Every start the machine's logs hold.");
	each([&](const Record &r, std::string &lines) {
		lines += "tarvel_starts_total" + labels(r) + " " + std::to_string(r.starts + r.ahead) + "\n";
	});
	family("tarvel_last_start_time_seconds", "gauge",
	    "The machine's last start up to today, in seconds since 1970-01-01 UTC, its clock read in local time.");
	each([&](const Record &r, std::string &lines) {
		if (r.last)
			lines += "tarvel_last_start_time_seconds" + labels(r) + " " +
			    std::to_string(UnixTime(*r.last)) + "\n";
	});
	family("tarvel_machine_state", "gauge",
	    "What became of the machine's logs, its one series: read, never_started, no_log, unreadable or refused, "
	    "with the reason of the last two.");
	each([&](const Record &r, std::string &lines) {
		std::string state = labels(r);
		state.pop_back();
		state += std::string(",state=\"") + StateWord(r.state.kind) + "\"";
		if (r.unread())
			state += ",reason=\"" + LabelValue(Escaped(Reason(r.state.why))) + "\"";
		lines += "tarvel_machine_state" + state + "} 1\n";
	});
	return !std::ferror(out);
}
