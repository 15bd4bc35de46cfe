// The two dated lines, field by field, over instants that exercise the
// 12-hour clock and zero padding.
#include <gtest/gtest.h>

#include <string>

#include "helpers.h"
#include "instants.h"
#include "tarvel.h"

namespace {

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
