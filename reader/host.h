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

enum class Kind { Regular, Folder, Block, Link, Fifo, Device, Other };

struct Status {
	Kind kind = Kind::Other;
	FileId id;
	unsigned long long size = 0;  // a regular file's bytes
	unsigned long links = 1;      // the names the file has (hard links)
};

// The command line in UTF-8, standard streams set up for bytes.
std::vector<std::string> Arguments(int argc, char *argv[]);

// Links followed.
bool Look(const std::string &path, Status &status);
// What is found in a share is the share's, not the admin's: the first
// `theirs` bytes of path are what the admin named (links there followed),
// and nothing past them is followed.  A link past them is Kind::Link
// when it is the last name, and fails with ELOOP when it is a folder on
// the way.
bool LookFound(const std::string &path, size_t theirs, Status &status);
// Each of names in folder, looked at as LookFound looks at a path found
// in a share, by one way to the folder for them all.  looked[i].there is
// false, with the errno of why in looked[i].error, where names[i] cannot
// be looked at.  False, errno set, when the folder itself cannot be
// reached (ELOOP when it is a link).
struct Seen {
	bool there = false;
	int error = 0;
	Status status;
};
bool LookIn(const std::string &folder, size_t theirs, const std::vector<std::string> &names, std::vector<Seen> &looked);
// An open file, standard input say.
bool Look(FILE *file, Status &status);
bool Readable(const std::string &path);
// The path with every link and "." or ".." resolved, or "".
std::string RealPath(const std::string &path);

// Where the last folder of path ends: its last separator, or npos.
size_t LastSeparator(const std::string &path);
bool IsSeparator(char c);
// Where the admin's part of a found path ends (a name cut in two by
// theirs is the share's whole), the share's names after it in names
// (none when the whole path is the admin's).
size_t SplitFound(const std::string &path, size_t theirs, std::vector<std::string> &names);
// folder's entry name, joined the way folder is written.
std::string Join(const std::string &folder, const std::string &name);

struct Entry {
	std::string name;
	bool folder = false;  // a folder itself, never a link to one
	bool link = false;    // a symbolic link or another reparse point
};
// A folder's entries but . and .., in no order; with types, whether each
// is a folder or a link (no link looked through).  The folder itself is
// reached as LookFound reaches it.
bool List(const std::string &folder, size_t theirs, std::vector<Entry> &entries, bool types);

// fopen's modes, "rb" and "wb".
FILE *Open(const std::string &path, const char *mode);
// A log, opened for reading without waiting on a FIFO, and looked at by
// what was opened; nothing past the first `theirs` bytes of path is
// followed (ELOOP), as LookFound.  A descriptor, -1 when it cannot be
// opened: not a C stream, whose opening and closing take one lock for
// the whole process, and a fleet opens its logs on every worker at once.
int OpenLog(const std::string &path, size_t theirs, Status &status);
// Standard input as such a descriptor.
int StandardInput();
// Up to count bytes at the log's position, 0 at its end, -1 on an error.
long long ReadLog(int log, void *buffer, size_t count);
// The log's position set to at.
bool SeekLog(int log, unsigned long long at);
void CloseLog(int log);
// Whether the open log has a hole before its end of size bytes (a
// sparse file; a compressed file system's fewer blocks are no hole).
bool Holed(int log, unsigned long long size);
// A file of bytes for reading and writing that is gone once closed, or
// when startlog ends however it ends.
FILE *Temporary();
// A new file to write, named prefix and a few characters of its own,
// the whole name in made; the mode a plain open would give.
FILE *CreateNew(const std::string &prefix, std::string &made);
// The file's written bytes on disk.
bool Sync(FILE *file);

// An output's target as it stands, its last name not followed: a link
// there is Kind::Link.
bool LookTarget(const std::string &path, Status &status);
// Whether path names one of startlog's own open files the way a file is
// named (/dev/stdout, /dev/fd/3): written as it is, wherever it leads.
bool OwnStream(const std::string &path);
// A device, or one of startlog's own streams, opened to be written in
// place: no link followed at its last name (ELOOP), no wait on a FIFO
// (ENXIO), and looked at by what was opened.
FILE *OpenInPlace(const std::string &path, Status &status);

// A new file written beside a target, to take its place once whole.
// Where the system can make a file without a name it has none until it
// is put in place, so a run killed leaves nothing; elsewhere it is named
// as CreateNew names it, and a run removes the files of that name that
// earlier runs left (its user's regular files, an hour old).
class NewFile {
public:
	NewFile() = default;
	~NewFile();  // removes what was not put in place
	NewFile(const NewFile &) = delete;
	NewFile &operator=(const NewFile &) = delete;

	// Made in target's folder, named (if it must be) prefix and a few
	// characters; the mode a plain open would give.  False, errno set.
	bool make(const std::string &target, const std::string &prefix);
	FILE *file() const { return file_; }
	// Synced, closed and put in the target's place at once: under its
	// name where nothing is there, else renamed over what is (never
	// written through it).  False, errno set, the target as it was.
	bool commit();

private:
	FILE *file_ = nullptr;
	std::string target_, prefix_, named_;  // named_: its name beside the target, if it has one
	long long folder_ = -1;                // the target's folder, held where the host needs it

	void discard();
};
// from renamed over to, at once.
bool Replace(const std::string &from, const std::string &to);
bool Remove(const std::string &path);

// Whether the stream is a terminal or a console a person reads.
bool Terminal(FILE *stream);
// How many files startlog may hold open at once.
size_t FilesAtMost();
// How many processors the process may run on (its affinity, not the
// machine's count), fewer when its address space is bounded; 1 at least.
size_t Processors();
// The calling thread's open files made its own, where the system can:
// what it opens then is no other thread's, nor the lock the process's
// table of open files takes at each open and close.  For a worker that
// closes every file it opens.
void OwnFiles();

// The local date at a Unix time, and how many seconds east of UTC the
// local clock is then.
struct LocalDate {
	int year = 1970, month = 1, day = 1;
	long long offset = 0;
};
bool Local(long long unix_time, LocalDate &date);
// The name of the zone Local reads the clock in: Europe/Berlin, or
// "localtime" when it has none.
std::string ZoneName();

}  // namespace host

#endif
