// Metrics for the monitoring a fleet already runs.
#include "metrics.h"

#include <cctype>

namespace {

// The length of the UTF-8 character at text[i], or 0 when none begins
// there: overlong forms, surrogates and values past U+10FFFF are none.
size_t CharacterAt(const std::string &text, size_t i)
{
	auto byte = [&](size_t k) { return k < text.size() ? (unsigned char)text[k] : 0u; };
	unsigned c = byte(i);
	auto next = [&](size_t k, unsigned low, unsigned high) { return byte(k) >= low && byte(k) <= high; };
	if (c < 0x80)
		return 1;
	if (c >= 0xC2 && c <= 0xDF)
		return next(i + 1, 0x80, 0xBF) ? 2 : 0;
	if (c >= 0xE0 && c <= 0xEF) {
		unsigned low = c == 0xE0 ? 0xA0 : 0x80, high = c == 0xED ? 0x9F : 0xBF;
		return next(i + 1, low, high) && next(i + 2, 0x80, 0xBF) ? 3 : 0;
	}
	if (c >= 0xF0 && c <= 0xF4) {
		unsigned low = c == 0xF0 ? 0x90 : 0x80, high = c == 0xF4 ? 0x8F : 0xBF;
		return next(i + 1, low, high) && next(i + 2, 0x80, 0xBF) && next(i + 3, 0x80, 0xBF) ? 4 : 0;
	}
	return 0;
}

bool Hex(char c)
{
	return std::isxdigit((unsigned char)c) != 0;
}

}  // namespace

std::string LabelValue(const std::string &text)
{
	std::string value;
	for (size_t i = 0; i < text.size();) {
		char c = text[i];
		size_t length = CharacterAt(text, i);
		if (length == 0 ||
		    (c == '\\' && i + 3 < text.size() && text[i + 1] == 'x' && Hex(text[i + 2]) && Hex(text[i + 3]))) {
			char escape[8];
			std::snprintf(escape, sizeof escape, "\\\\x%02x", (unsigned char)c);
			value += escape;
			i++;
			continue;
		}
		if (c == '\\')
			value += "\\\\";
		else if (c == '"')
			value += "\\\"";
		else if (c == '\n')
			value += "\\n";
		else
			value.append(text, i, length);
		i += length;
	}
	return value;
}

bool WriteMetrics(FILE *out, const std::vector<Record> &records, size_t unreadable, const std::string &fleet)
{
	std::string fleet_label = fleet.empty() ? "" : "fleet=\"" + LabelValue(fleet) + "\"";
	auto family = [&](const char *name, const char *type, const char *help) {
		std::fprintf(out, "# HELP %s %s\n# TYPE %s %s\n", name, help, name, type);
	};
	auto fleet_sample = [&](const char *name, unsigned long long value) {
		std::fprintf(out, "%s%s%s%s %llu\n", name, fleet.empty() ? "" : "{", fleet_label.c_str(),
		    fleet.empty() ? "" : "}", value);
	};
	auto labels = [&](const Record &r) {
		return "{" + fleet_label + (fleet.empty() ? "" : ",") + "machine=\"" + LabelValue(r.machine) + "\"}";
	};
	size_t never = 0;
	for (const Record &r : records)
		never += r.never();

	family("tarvel_machines", "gauge", "The machines read, each machine's logs together.");
	fleet_sample("tarvel_machines", records.size());
	family("tarvel_machines_never_started", "gauge", "The machines whose logs hold no start, or that have no log.");
	fleet_sample("tarvel_machines_never_started", never);
	family("tarvel_logs_unreadable", "gauge", "The logs that could not be read, and are left out.");
	fleet_sample("tarvel_logs_unreadable", unreadable);
	family("tarvel_starts_total", "counter", "Every start the machine's logs hold.");
	for (const Record &r : records)
		std::fprintf(out, "tarvel_starts_total%s %ld\n", labels(r).c_str(), r.starts + r.ahead);
	family("tarvel_last_start_time_seconds", "gauge",
	    "The machine's last start up to today, in seconds since 1970-01-01 UTC, its clock read in local time.");
	for (const Record &r : records)
		if (r.last)
			std::fprintf(
			    out, "tarvel_last_start_time_seconds%s %lld\n", labels(r).c_str(), UnixTime(*r.last));
	return !std::ferror(out);
}
