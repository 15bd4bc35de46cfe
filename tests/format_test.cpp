// The two dated lines, field by field, over instants that exercise the
// 12-hour clock and zero padding.
#include <gtest/gtest.h>

#include <string>

#include "helpers.h"
#include "tarvel.h"

namespace {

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

TEST(LineFormat, HeaderAndTimeLinesOverATableOfInstants)
{
	for (const Instant &instant : INSTANTS) {
		SCOPED_TRACE(instant.header);
		char Write_Buffer1[LINE_BUFFER] = {};

		EXPECT_EQ(Header_Line(Write_Buffer1, &instant.when), 61);
		EXPECT_EQ(std::string(Write_Buffer1), std::string(instant.header) + "\n");

		EXPECT_EQ(Time_Line(Write_Buffer1, &instant.when), 61);
		EXPECT_EQ(std::string(Write_Buffer1), std::string(49, ' ') + instant.clock + "\n");

		// On disk both are 62 bytes, the time under the header's time.
		std::string header = HeaderOnDisk(instant.when);
		std::string time = TimeOnDisk(instant.when);
		EXPECT_EQ(header.size(), 62u);
		EXPECT_EQ(time.size(), 62u);
		EXPECT_EQ(header.substr(60), "\r\n");
		EXPECT_EQ(time.substr(49), header.substr(49));
	}
}

TEST(LineFormat, LookForTagFindsTheTagAtAnyColumn)
{
	EXPECT_EQ(LookForTag("~The Computer", TAG), 1);
	EXPECT_EQ(LookForTag("a note ~ in the middle\n", TAG), 1);
	EXPECT_EQ(LookForTag("ends in~", TAG), 1);
	EXPECT_EQ(LookForTag("                                                 08:00:00 AM\n", TAG), 0);
	EXPECT_EQ(LookForTag("", TAG), 0);
}

}  // namespace
