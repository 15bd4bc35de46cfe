// The files the pictures leave: written over no input, whole or not at
// all, names escaped, and the old picture kept on a full disk.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "reader_helpers.h"

namespace {

class PictureFiles : public LogFolder {};

// The calendar is written over no input, replaces the old one only when
// whole, bounds its frame, and escapes any name.
TEST_F(PictureFiles, WrittenOverNoInputWholeOrNotAtAllNamesEscaped)
{
	const std::string good = Header("Tue", "Dec 22 2026", "08:00:00 AM");
	std::string log = Log("l", good);

	for (const char *option : {"--calendar=", "--calendar-hours="}) {
		Output over = Startlog(dir.path(), {"--calendar=new.svg", std::string(option) + log, log});
		EXPECT_EQ(over.status, 1) << option;
		EXPECT_NE(over.err.find("is one of the logs"), std::string::npos) << over.err;
		EXPECT_EQ(ReadFile(dir.file(log)), good);
	}

	// A log that cannot be read is left out of a picture of those that
	// were; with none read, the old pictures stay.
	WriteFile(dir.file("keep.svg"), "old");
	WriteFile(dir.file("hours.svg"), "old");
	Output none = Startlog(dir.path(), {"--calendar=keep.svg", "--calendar-hours=hours.svg", "nonexist.txt", "gone.txt"});
	EXPECT_EQ(none.status, 1);
	EXPECT_EQ(ReadFile(dir.file("keep.svg")), "old");
	EXPECT_EQ(ReadFile(dir.file("hours.svg")), "old");
	EXPECT_EQ(none.err.find("drawn"), std::string::npos) << none.err;
	WriteFile(dir.file("drawn.svg"), "old");
	Output some = Startlog(dir.path(), {"--calendar=drawn.svg", "--calendar-hours=drawn-hours.svg", log, "nonexist.txt"});
	EXPECT_EQ(some.status, 2);	// drawn, some input not read
	EXPECT_EQ(some.err,
	    "startlog: nonexist.txt: " + std::string(strerror(ENOENT)) + "\n" +
	    "startlog: drawn.svg drawn without 1 log that could not be read\n"
	    "startlog: drawn-hours.svg drawn without 1 log that could not be read\n");
	std::string partial = ReadFile(dir.file("drawn.svg"));
	EXPECT_NE(partial.find("data-machine=\"l\""), std::string::npos);
	EXPECT_EQ(partial.find("data-machine=\"nonexist"), std::string::npos);
	EXPECT_NE(ReadFile(dir.file("drawn-hours.svg")).find("<title>Starts of l by weekday"), std::string::npos);

	std::string wide = Log("w", Header("Mon", "Jan 01 0001", "08:00:00 AM") + "\r\n" +
	    Header("Fri", "Dec 31 9999", "08:00:00 AM"));
	// A clock far ahead is left out and named, not a frame of 10,000 years.
	Output span = Startlog(dir.path(), {"--calendar=span.svg", wide});
	EXPECT_EQ(span.status, 2);
	EXPECT_NE(span.err.find("1 start after "), std::string::npos) << span.err;
	EXPECT_NE(span.err.find("a clock ahead? w\n"), std::string::npos) << span.err;
	EXPECT_NE(ReadFile(dir.file("span.svg")).find("<title>Starts of w, Jan 1 1</title>"), std::string::npos);
	// More than 10 years asked for is refused.
	Output asked = Startlog(dir.path(), {"--calendar=keep.svg", "--since=0001-01-01", "--until=9999-12-31", wide});
	EXPECT_EQ(asked.status, 1);
	EXPECT_NE(asked.err.find("more than 10 years apart"), std::string::npos) << asked.err;
	EXPECT_EQ(ReadFile(dir.file("keep.svg")), "old");

	Output full = Startlog(dir.path(), {"--calendar=/dev/full", log});
	EXPECT_EQ(full.status, 1);
	EXPECT_NE(full.err.find(strerror(ENOSPC)), std::string::npos) << full.err;

	// Names of any length, bytes that are no UTF-8 and control characters.
	std::string name = std::string(100, '&') + "\xff\x01<pc>";
	mode_t mask = umask(022);
	Output drawn = Startlog(dir.path(), {"--calendar=new.svg", "--calendar-hours=new-hours.svg", name + "=" + log});
	umask(mask);
	EXPECT_EQ(drawn.status, 0) << drawn.err;
	std::string escaped;
	for (int i = 0; i < 100; i++)
		escaped += "&amp;";
	for (const char *picture : {"new.svg", "new-hours.svg"}) {
		SCOPED_TRACE(picture);
		struct stat status;
		ASSERT_EQ(stat(dir.file(picture).c_str(), &status), 0);
		EXPECT_EQ(status.st_mode & 0777, 0644u);
		std::string svg = ReadFile(dir.file(picture));
		EXPECT_NE(svg.find("data-machine=\"" + escaped + "\\xff\\x01&lt;pc&gt;\""), std::string::npos);
		EXPECT_EQ(svg.find('\x01'), std::string::npos);
		EXPECT_EQ(svg.find('\xff'), std::string::npos);
	}
	EXPECT_EQ(ReadFile(dir.file("keep.svg")), "old");

	// The text listing shows a name's line break escaped.
	Output text = Startlog(dir.path(), {"a\nb=" + log});
	EXPECT_NE(text.out.find("a\\nb  "), std::string::npos) << text.out;
}

// On a full disk the old calendar stays as it was, and no part of the new
// one is left behind (a tmpfs, mounted as root).
TEST_F(PictureFiles, OnAFullDiskTheOldOneStaysAndNothingIsLeft)
{
	std::string mnt = dir.file("mnt");
	mkdir(mnt.c_str(), 0755);
	if (geteuid() != 0 || mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k") != 0)
		GTEST_SKIP() << "needs root to mount a tmpfs";
	WriteFile(mnt + "/keep.svg", "old");
	int fd = open((mnt + "/filler").c_str(), O_WRONLY | O_CREAT, 0644);
	std::string block(4096, 'x');
	while (write(fd, block.data(), block.size()) > 0)
		;
	close(fd);
	std::string log = Log("l", Header("Tue", "Dec 22 2026", "08:00:00 AM"));
	Output run = Startlog(dir.path(), {"--calendar=mnt/keep.svg", log});
	EXPECT_EQ(run.status, 1);
	EXPECT_NE(run.err.find(strerror(ENOSPC)), std::string::npos) << run.err;
	EXPECT_EQ(ReadFile(mnt + "/keep.svg"), "old");
	std::vector<std::string> left;
	if (DIR *folder = opendir(mnt.c_str())) {
		while (struct dirent *entry = readdir(folder))
			if (entry->d_name[0] != '.' || std::string(entry->d_name).size() > 2)
				left.push_back(entry->d_name);
		closedir(folder);
	}
	std::sort(left.begin(), left.end());
	EXPECT_EQ(left, std::vector<std::string>({"filler", "keep.svg"}));
	umount(mnt.c_str());
}

}  // namespace
