// The DOS text-mode stream on small fixture files.
#include <gtest/gtest.h>

#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "helpers.h"
#include "platform/platform.h"

namespace {

class TextFile : public ::testing::Test {
protected:
	TempDir dir;
	static Dos_File File;

	std::string Open(const std::string &bytes)
	{
		std::string path = dir.file("log");
		WriteFile(path, bytes);
		EXPECT_EQ(Dos_Open(&File, path.c_str()), 0);
		return path;
	}
	std::string Gets(int nSize = 80)
	{
		char buffer[256] = {};
		int n = Dos_Gets(&File, buffer, nSize);
		EXPECT_EQ(n, (int)std::string(buffer).size());
		return buffer;
	}
	std::string Read(int nCount)
	{
		char buffer[256] = {};
		int n = Dos_Read(&File, buffer, nCount);
		return std::string(buffer, n);
	}
};
Dos_File TextFile::File;

TEST_F(TextFile, ReadingDropsEveryCarriageReturn)
{
	Open("a\rb\r\r\nc\r\rd\n\r");
	EXPECT_EQ(Gets(), "ab\n");
	EXPECT_EQ(Gets(), "cd\n");
	EXPECT_EQ(Gets(), "");
	EXPECT_EQ(Dos_Close(&File), 0);
}

TEST_F(TextFile, GetsStopsAfterTheLineEndOrAtTheSizeLessOne)
{
	Open("abcdef\r\nxy");
	EXPECT_EQ(Gets(4), "abc");
	EXPECT_EQ(Gets(4), "def");
	EXPECT_EQ(Gets(4), "\n");
	EXPECT_EQ(Gets(4), "xy");
	EXPECT_EQ(Dos_Close(&File), 0);
}

TEST_F(TextFile, PositionsCountBytesOnDisk)
{
	Open("ab\r\ncd\r\n");
	EXPECT_EQ(Dos_Seek(&File, 0, SEEK_END), 0);
	EXPECT_EQ(Dos_Tell(&File), 8);
	Dos_Rewind(&File);
	EXPECT_EQ(Gets(), "ab\n");
	EXPECT_EQ(Dos_Tell(&File), 4);
	EXPECT_EQ(Dos_Seek(&File, -3, SEEK_END), 0);
	EXPECT_EQ(Gets(), "d\n");
	EXPECT_EQ(Dos_Seek(&File, -9, SEEK_END), -1);	// before the start
	EXPECT_EQ(Dos_Seek(&File, -1, SEEK_SET), -1);
	EXPECT_EQ(Dos_Close(&File), 0);
}

TEST_F(TextFile, CtrlZEndsTheTextUntilTheStreamIsRepositioned)
{
	Open("abc\x1a" "def\r\n");
	EXPECT_EQ(Read(10), "abc");
	EXPECT_EQ(Read(10), "");
	EXPECT_EQ(Gets(), "");
	EXPECT_EQ(Dos_Seek(&File, 4, SEEK_SET), 0);	// just behind the Ctrl-Z
	EXPECT_EQ(Read(10), "def\n");
	Dos_Rewind(&File);
	EXPECT_EQ(Read(10), "abc");
	EXPECT_EQ(Dos_Close(&File), 0);
}

TEST_F(TextFile, AppendsLandAtTheEndWhateverTheReadPosition)
{
	// The old bytes stay as they are: a lone LF, a Ctrl-Z at the end.
	std::string path = Open("one\ntwo\x1a");
	EXPECT_EQ(Read(2), "on");
	EXPECT_EQ(Dos_Puts(&File, "x\ny\n"), 0);
	EXPECT_EQ(Dos_Close(&File), 0);
	EXPECT_EQ(ReadFile(path), "one\ntwo\x1a" "x\r\ny\r\n");
}

TEST_F(TextFile, ReadingPastTheEndDoesNotStopLaterAppends)
{
	std::string path = Open("abc");
	EXPECT_EQ(Read(10), "abc");
	EXPECT_EQ(Read(10), "");
	EXPECT_EQ(Dos_Puts(&File, "\n"), 0);
	EXPECT_EQ(Dos_Close(&File), 0);
	EXPECT_EQ(ReadFile(path), "abc\r\n");
}

TEST_F(TextFile, WhatARunAppendsGoesOutTogetherAtClose)
{
	std::string path = Open("old\r\n");
	EXPECT_EQ(Dos_Puts(&File, "\n"), 0);
	EXPECT_EQ(Dos_Puts(&File, "new\n"), 0);
	EXPECT_EQ(ReadFile(path), "old\r\n");	// nothing written yet
	EXPECT_EQ(Dos_Close(&File), 0);
	EXPECT_EQ(ReadFile(path), "old\r\n\r\nnew\r\n");
}

// Text longer than what a run holds back goes out in parts, each line
// end as CR LF, a line end at the edge of a part included.
TEST_F(TextFile, TextLongerThanTheHeldBackPartGoesOutWhole)
{
	std::string path = Open("");
	std::string text, disk;
	for (int i = 0; i < 700; i++) {
		text += i % 3 ? "a" : "\n";
		disk += i % 3 ? "a" : "\r\n";
	}
	EXPECT_EQ(Dos_Puts(&File, text.c_str()), 0);
	EXPECT_EQ(Dos_Puts(&File, text.c_str()), 0);
	EXPECT_EQ(Dos_Close(&File), 0);
	EXPECT_EQ(ReadFile(path), disk + disk);
}

TEST_F(TextFile, AFailedWriteIsReportedAtClose)
{
	ASSERT_EQ(Dos_Open(&File, "/dev/full"), 0);
	EXPECT_EQ(Dos_Puts(&File, "line\n"), 0);
	EXPECT_EQ(Dos_Close(&File), -1);
}

TEST_F(TextFile, OpenCreatesAMissingFileAndFailsOnADirectory)
{
	std::string path = dir.file("new");
	ASSERT_EQ(Dos_Open(&File, path.c_str()), 0);
	EXPECT_EQ(Dos_Close(&File), 0);
	EXPECT_TRUE(Exists(path));
	EXPECT_EQ(Dos_Open(&File, dir.path().c_str()), -1);
}

// Lines read anywhere in a file several blocks long, forwards and backwards,
// against the plain rules applied to the whole file at once.
TEST_F(TextFile, ReadsAcrossBlocksMatchThePlainRules)
{
	// Runs of ordinary characters, long and short, between the bytes the
	// text rules treat apart.
	std::mt19937 random(7);
	std::string bytes;
	const char special[] = "~\r\n\r\n\x1a\0";
	while (bytes.size() < 300000) {
		bytes.append(random() % 3 == 0 ? random() % 48 : random() % 4, "ab "[random() % 3]);
		bytes += special[random() % (sizeof special - 1)];
	}
	Open(bytes);

	// What the plain rules give from pos: at most nMax characters, CR
	// dropped, up to a Ctrl-Z, and after a line end for a line.
	auto Expected = [&](size_t pos, int nMax, bool line) {
		std::string text;
		for (; pos < bytes.size() && (int)text.size() < nMax; pos++) {
			if (bytes[pos] == '\x1a')
				break;
			if (bytes[pos] == '\r')
				continue;
			text += bytes[pos];
			if (bytes[pos] == '\n' && line)
				break;
		}
		return text;
	};

	std::vector<int64_t> positions;
	for (int64_t pos = (int64_t)bytes.size() - 62; pos >= 0; pos -= 62 * 97)
		positions.push_back(pos);
	for (int i = 0; i < 400; i++)
		positions.push_back(random() % bytes.size());
	for (int64_t pos : positions) {
		// A buffer of exactly the size asked for, so that a write past it
		// shows under the address sanitizer.
		int nSize = 2 + random() % 80;
		std::vector<char> buffer(nSize);
		bool line = random() % 2 == 0;
		int n;

		ASSERT_EQ(Dos_Seek(&File, pos, SEEK_SET), 0);
		if (line) {
			n = Dos_Gets(&File, buffer.data(), nSize);
			ASSERT_EQ(buffer[n], '\0');
		} else {
			n = Dos_Read(&File, buffer.data(), nSize);
		}
		ASSERT_EQ(std::string(buffer.data(), n), Expected(pos, line ? nSize - 1 : nSize, line))
		    << "at " << pos << (line ? ", a line" : ", a read");
	}
	EXPECT_EQ(Dos_Close(&File), 0);
}

}  // namespace

namespace {

// The memrchr of hosts whose C library lacks it, against the C library's.
TEST(PortableMemrchr, AgreesWithTheCLibrary)
{
	const std::string bytes = std::string("~ab\0~\r\n", 8) + std::string(100, 'x') + "~\xff";
	for (int c : {'~', 'x', '\0', '\r', '\xff', 'q'}) {
		for (size_t from = 0; from <= bytes.size(); from += 3) {
			for (size_t count = 0; from + count <= bytes.size(); count += 5) {
				const void *pWhere = bytes.data() + from;
				ASSERT_EQ(Portable_Memrchr(pWhere, c, count), memrchr(pWhere, c, count))
				    << "byte " << c << " in " << count << " bytes from " << from;
			}
		}
	}
}

}  // namespace
