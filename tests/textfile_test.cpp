// The DOS text-mode stream on small fixture files.
#include <gtest/gtest.h>

#include <string.h>

#include <random>
#include <string>

#include "helpers.h"
#include "platform/bytemask.h"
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
	std::mt19937 random(7);
	std::string bytes;
	const char alphabet[] = "ab~\r\n\r\n     ";
	while (bytes.size() < 300000)
		bytes += alphabet[random() % (sizeof alphabet - 1)];
	bytes[150001] = '\x1a';
	Open(bytes);

	auto Expected = [&](size_t pos, int nSize) {
		std::string line;
		for (; pos < bytes.size() && (int)line.size() < nSize - 1; pos++) {
			if (bytes[pos] == '\x1a')
				break;
			if (bytes[pos] == '\r')
				continue;
			line += bytes[pos];
			if (bytes[pos] == '\n')
				break;
		}
		return line;
	};

	std::vector<int64_t> positions;
	for (int64_t pos = (int64_t)bytes.size() - 62; pos >= 0; pos -= 62 * 97)
		positions.push_back(pos);
	for (int i = 0; i < 200; i++)
		positions.push_back(random() % bytes.size());
	for (int64_t pos : positions) {
		int nSize = 2 + random() % 80;
		ASSERT_EQ(Dos_Seek(&File, pos, SEEK_SET), 0);
		ASSERT_EQ(Gets(nSize), Expected(pos, nSize)) << "at " << pos;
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

namespace {

// The sixteen-at-a-time byte test against the byte-at-a-time one.
TEST(ByteMask, AgreesWithTheByteByByteTest)
{
	const unsigned char SETS[][4] = {{'~', '\n', 0x1a, 0}, {'~'}, {'\r'}};
	const int SIZES[] = {4, 1, 1};
	std::mt19937 random(16);
	unsigned char bytes[16];
	for (int n = 0; n < 2000; n++) {
		for (unsigned char &b : bytes)
			b = n % 2 ? "~\n\x1a\r\0a\xfe"[random() % 7] : (unsigned char)random();
		for (int s = 0; s < 3; s++)
			ASSERT_EQ(Byte_Mask(bytes, SETS[s], SIZES[s]), Byte_Mask_Plain(bytes, SETS[s], SIZES[s]));
	}
}

}  // namespace
