// Logs made to cost a run the most: each lays its tags, CR bytes, line
// ends, NULs and Ctrl-Z bytes where a search for the day's header line
// would go over the same bytes again and again.  The benchmark times
// them at hundreds of MiB; the tests hold the check's verdict on small
// copies to a plain record-by-record scan.
#ifndef TARVEL_TEST_HOSTILE_LOGS_H
#define TARVEL_TEST_HOSTILE_LOGS_H

#include <random>
#include <string>
#include <vector>

struct HostileLog {
	const char *name;
	const char *about;
};

inline const std::vector<HostileLog> &HostileLogs()
{
	static const std::vector<HostileLog> logs = {
		{"cr-run", "a header line, then CR bytes, then Ctrl-Z and a tag"},
		{"tag-then-crs", "a header line, then CR bytes to the end"},
		{"all-tags", "nothing but tags"},
		{"line-tags", "LF and a tag, over and over: every record starts on a line end"},
		{"nul-tags", "NUL and a tag, over and over: every tag hidden"},
		{"wide-tags", "a tag at the 62nd character of every record"},
		{"cr-tags", "a line end and a tag closing every record, a CR inside it"},
		{"random", "random bytes of the ones that matter"},
	};
	return logs;
}

// The log `name` of `size` bytes (a multiple of 62 where that matters).
inline std::string MakeHostileLog(const std::string &name, size_t size)
{
	const std::string header = "~The Computer was started on Tue, Dec 22 2026 at 08:02:55 AM\r\n";
	std::string log;
	log.reserve(size + 64);
	auto Repeat = [&](const std::string &unit) {
		while (log.size() + unit.size() <= size)
			log += unit;
	};
	if (name == "cr-run") {
		log = header;
		log.append(size - header.size() - 2, '\r');
		log += "\x1a~";
	} else if (name == "tag-then-crs") {
		log = header;
		log.append(size - header.size(), '\r');
	} else if (name == "all-tags") {
		log.assign(size, '~');
	} else if (name == "line-tags") {
		Repeat("\n~");
	} else if (name == "nul-tags") {
		Repeat(std::string("\0~", 2));
	} else if (name == "wide-tags") {
		Repeat(std::string(61, 'a') + "~");
	} else if (name == "cr-tags") {
		Repeat(std::string(30, 'a') + "\r" + std::string(29, 'a') + "\n~");
	} else if (name == "random") {
		std::mt19937 random(22);
		const char bytes[] = "~~\r\r\n\x1a a";
		log.resize(size);
		for (char &c : log)
			c = bytes[random() % (sizeof bytes)];	// the terminator gives NULs
	}
	return log;
}

#endif
