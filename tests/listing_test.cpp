// The listing made by workers, a batch of logs each, and merged: the
// same bytes at every number of jobs, however few files may be open.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "fleet.h"
#include "merge.h"
#include "reader_helpers.h"
#include "report.h"

namespace {

const char *const DAYS[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

std::string HeaderOf(int day, int hour, int minute)
{
	char date[16], time[16];
	std::snprintf(date, sizeof date, "Dec %02d 2026", day);
	std::snprintf(time, sizeof time, "%02d:%02d:00 %s", hour % 12 == 0 ? 12 : hour % 12, minute, hour < 12 ? "AM" : "PM");
	return Header(DAYS[(day - 20 + 70) % 7], date, time);
}

std::string TimeOf(int hour, int minute)
{
	char time[16];
	std::snprintf(time, sizeof time, "%02d:%02d:00 %s", hour % 12 == 0 ? 12 : hour % 12, minute, hour < 12 ? "AM" : "PM");
	return Time(time);
}

// Logs of few distinct moments, so that many logs tie; a clock that went
// back; names CSV quotes and text escapes; a log that is no log's, one
// that is not there.
std::vector<Input> Fleet(const TempDir &dir, size_t logs, bool long_name)
{
	std::mt19937 random(7);
	std::vector<Input> inputs;
	for (size_t i = 0; i < logs; i++) {
		std::string log;
		for (int d = 0, days = (int)(random() % 6); d < days; d++) {
			int day = 20 + (int)(random() % 5);
			log += (d > 0 ? "\r\n" : "") + HeaderOf(day, (int)(random() % 3) * 11, 0);
			for (int t = 0, times = (int)(random() % 4); t < times; t++)
				log += TimeOf(12 + (int)(random() % 3), (int)(random() % 2) * 30);
		}
		std::string path = dir.file("log" + std::to_string(i));
		WriteFile(path, i % 17 == 5 ? "not a log\r\n" + log : log);
		std::string name = "pc" + std::to_string(i % 40);
		if (i % 13 == 0)
			name += ",\"quoted\"";
		if (i % 29 == 0)
			name += "\x1b[31m\xff";
		if (long_name && i == 3)
			name.append(70000, 'n');  // a line longer than a run's buffer
		inputs.push_back({path, name});
	}
	inputs.push_back({dir.file("none"), "gone"});
	return inputs;
}

struct Listing {
	std::string out;
	std::vector<std::string> said;  // in order of the logs, not of the rows
	bool written;
};

Listing Listed(const std::vector<Input> &inputs, Format format, const Window &window, size_t jobs)
{
	Listing listing;
	// Said on the thread that called, as main writes them.
	auto say = [&, caller = std::this_thread::get_id()](const std::string &what) {
		EXPECT_EQ(std::this_thread::get_id(), caller) << what;
		listing.said.push_back(what);
	};
	Logs logs(inputs, say, say);
	FILE *out = std::tmpfile();
	listing.written = List(logs, out, format, window, jobs);
	std::rewind(out);
	for (int c; (c = std::fgetc(out)) != EOF;)
		listing.out += (char)c;
	std::fclose(out);
	std::sort(listing.said.begin(), listing.said.end());
	return listing;
}

// Open files held few: the runs are merged in turn before the last merge.
struct FilesAtMost {
	explicit FilesAtMost(rlim_t files)
	{
		getrlimit(RLIMIT_NOFILE, &saved);
		struct rlimit limit = {files, saved.rlim_max};
		setrlimit(RLIMIT_NOFILE, &limit);
	}
	~FilesAtMost() { setrlimit(RLIMIT_NOFILE, &saved); }
	struct rlimit saved;
};

TEST(Listing, TheSameBytesAtEveryNumberOfJobs)
{
	TempDir dir;
	struct Case {
		Format format;
		bool long_name;
		rlim_t files;  // 0: as the tests run
		Window window;
	};
	const Case cases[] = {
		{Format::Text, false, 0, {}},
		{Format::Csv, true, 0, {}},
		{Format::Json, true, 0, {}},
		{Format::Csv, false, 200, {}},  // rounds of batches
		{Format::Csv, false, 40, {}},   // too few for the workers
		{Format::Text, false, 30, {Window{*DayOf(2026, 12, 21), *DayOf(2026, 12, 23)}}},
	};
	for (const Case &c : cases) {
		std::vector<Input> inputs = Fleet(dir, 300, c.long_name);
		std::unique_ptr<FilesAtMost> limit = c.files > 0 ? std::make_unique<FilesAtMost>(c.files) : nullptr;
		Listing one = Listed(inputs, c.format, c.window, 1);
		ASSERT_TRUE(one.written);
		ASSERT_GT(std::count(one.out.begin(), one.out.end(), '\n'), 500);
		for (size_t jobs : {2, 3, 7, 16}) {
			Listing many = Listed(inputs, c.format, c.window, jobs);
			EXPECT_TRUE(many.written);
			EXPECT_EQ(one.out, many.out) << "format " << (int)c.format << ", files " << c.files << ", -j " << jobs;
			EXPECT_EQ(one.said, many.said) << "-j " << jobs;
		}
	}
}

// A listing to a full disk says it could not be written.
TEST(Listing, AFailedWriteIsSaid)
{
	TempDir dir;
	std::vector<Input> inputs = Fleet(dir, 100, false);
	Logs logs(inputs, [](const std::string &) {}, [](const std::string &) {});
	FILE *full = std::fopen("/dev/full", "w");
	ASSERT_NE(full, nullptr);
	EXPECT_FALSE(List(logs, full, Format::Csv, Window(), 4));
	std::fclose(full);
}

}  // namespace
