// What startlog asks of the system where Linux and Windows differ: file
// names, a file's identity, folders, temporary and replaced files, the
// console and the local clock.  Every name is UTF-8 here, whatever the
// host takes; host/posix.cpp and host/win32.cpp give the calls.  A false
// or null result leaves errno set.
#ifndef STARTLOG_HOST_H
#define STARTLOG_HOST_H

#include <compare>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace host {

// The one file a path reaches, whatever the way: device and inode, or
// volume serial and file index.
struct FileId {
	unsigned long long volume = 0, index = 0;
	auto operator<=>(const FileId &) const = default;
};

enum class Kind { Regular, Folder, Block, Other };

struct Status {
	Kind kind = Kind::Other;
	FileId id;
};

// The command line in UTF-8, standard streams set up for bytes.
std::vector<std::string> Arguments(int argc, char *argv[]);

// Links followed.
bool Look(const std::string &path, Status &status);
// An open file, standard input say.
bool Look(FILE *file, Status &status);
bool Readable(const std::string &path);
// The path with every link and "." or ".." resolved, or "".
std::string RealPath(const std::string &path);

// Where the last folder of path ends: its last separator, or npos.
size_t LastSeparator(const std::string &path);
bool IsSeparator(char c);
// folder's entry name, joined the way folder is written.
std::string Join(const std::string &folder, const std::string &name);

struct Entry {
	std::string name;
	bool folder = false;
};
// A folder's entries but . and .., in no order; with types, whether each
// is a folder (a link looked through).
bool List(const std::string &folder, std::vector<Entry> &entries, bool types);

// fopen's modes, "rb" and "wb".
FILE *Open(const std::string &path, const char *mode);
// A log, opened for reading without waiting on a FIFO, and looked at.
FILE *OpenLog(const std::string &path, Status &status);
// A file of bytes for reading and writing that is gone once closed, or
// when startlog ends however it ends.
FILE *Temporary();
// A new file to write, named prefix and a few characters of its own,
// the whole name in made; the mode a plain open would give.
FILE *CreateNew(const std::string &prefix, std::string &made);
// The file's written bytes on disk.
bool Sync(FILE *file);
// from renamed over to, at once.
bool Replace(const std::string &from, const std::string &to);
bool Remove(const std::string &path);

// Whether the stream is a terminal or a console a person reads.
bool Terminal(FILE *stream);
// How many files startlog may hold open at once.
size_t FilesAtMost();

// The local date at a Unix time, and how many seconds east of UTC the
// local clock is then.
struct LocalDate {
	int year = 1970, month = 1, day = 1;
	long long offset = 0;
};
bool Local(long long unix_time, LocalDate &date);

}  // namespace host

#endif
