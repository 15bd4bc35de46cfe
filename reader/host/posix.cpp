// The host calls on Linux and other POSIX systems: names are bytes, and
// UTF-8 by convention.
#include "host.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace host {

namespace {

// Both Looks and OpenLog come through here, so a file known by its path and one already open
// compare equal by the same device and inode pair.
void Fill(const struct stat &st, Status &status)
{
	status.kind = S_ISREG(st.st_mode) ? Kind::Regular :
	    S_ISDIR(st.st_mode)           ? Kind::Folder :
	    S_ISBLK(st.st_mode)           ? Kind::Block :
					    Kind::Other;
	status.id = {(unsigned long long)st.st_dev, (unsigned long long)st.st_ino};
}

// fd as a stream, or closed.
FILE *Stream(int fd, const char *mode)
{
	// A failed open or mkstemp may be handed straight in: the null goes back with that call's
	// errno untouched.
	if (fd < 0)
		return nullptr;
	FILE *file = fdopen(fd, mode);
	if (file == nullptr) {
		// close may set errno itself, and the caller is to see why fdopen failed.
		int error = errno;
		close(fd);
		errno = error;
	}
	return file;
}

}  // namespace

std::vector<std::string> Arguments(int argc, char *argv[])
{
	return std::vector<std::string>(argv, argv + argc);
}

bool Look(const std::string &path, Status &status)
{
	struct stat st;
	if (stat(path.c_str(), &st) != 0)
		return false;
	Fill(st, status);
	return true;
}

bool Look(FILE *file, Status &status)
{
	struct stat st;
	if (fstat(fileno(file), &st) != 0)
		return false;
	Fill(st, status);
	return true;
}

bool Readable(const std::string &path)
{
	// A folder can pass this too: it asks for read permission, not for a regular file.
	return access(path.c_str(), R_OK) == 0;
}

std::string RealPath(const std::string &path)
{
	char real[PATH_MAX];
	// realpath needs the path to exist, so a file not yet made gives "".
	return realpath(path.c_str(), real) != nullptr ? real : "";
}

size_t LastSeparator(const std::string &path)
{
	return path.rfind('/');
}

bool IsSeparator(char c)
{
	return c == '/';
}

std::string Join(const std::string &folder, const std::string &name)
{
	return folder + "/" + name;
}

bool List(const std::string &folder, std::vector<Entry> &entries, bool types)
{
	DIR *dir = opendir(folder.c_str());
	if (dir == nullptr)
		return false;
	// readdir gives null both at the end and on an error, and only errno tells them apart, so it
	// must be 0 before the call.
	errno = 0;
	while (struct dirent *entry = readdir(dir)) {
		if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
			continue;
		// A link or a type the listing does not give is looked at.
		bool known = entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK;
		Status status;
		// Without types nothing is looked at and folder stays false. A link whose target is gone
		// is still listed, as no folder.
		entries.push_back({entry->d_name,
		    types &&
			(known ? entry->d_type == DT_DIR :
				 Look(Join(folder, entry->d_name), status) && status.kind == Kind::Folder)});
		// Look on a dead link leaves ENOENT behind, which would otherwise pass for a failed
		// listing at the end.
		errno = 0;
	}
	int error = errno;
	closedir(dir);
	errno = error;
	return error == 0;
}

FILE *Open(const std::string &path, const char *mode)
{
	return std::fopen(path.c_str(), mode);
}

FILE *OpenLog(const std::string &path, Status &status)
{
	// A FIFO or a device that a peer put in a log's place is opened
	// without waiting on it.
	int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
	struct stat st;
	if (fd >= 0 && fstat(fd, &st) != 0) {
		int error = errno;
		close(fd);
		errno = error;
		return nullptr;
	}
	if (fd >= 0)
		Fill(st, status);
	// When open failed, fd is -1 here and status was left alone; Stream turns that into null with
	// open's errno.
	return Stream(fd, "rb");
}

FILE *Temporary()
{
	const char *folder = std::getenv("TMPDIR");
	// An empty TMPDIR counts as unset. mkstemp writes the name it chose over the X's, in the
	// string itself.
	std::string pattern = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/startlog.XXXXXX";
	int fd = mkstemp(&pattern[0]);
	// With its name gone the file lives only as long as its descriptor, so even a killed process
	// leaves nothing behind.
	if (fd >= 0)
		unlink(pattern.c_str());
	return Stream(fd, "w+b");
}

FILE *CreateNew(const std::string &prefix, std::string &made)
{
	std::string pattern = prefix + "XXXXXX";
	int fd = mkstemp(&pattern[0]);
	if (fd < 0)
		return nullptr;
	// Set before the steps that can still fail: a null result with made filled means the file
	// exists under that name.
	made = pattern;
	// The mode a plain open would give, not mkstemp's 0600.
	mode_t mask = umask(0);
	// The mask can be read only by setting it, so it is put back at once. A mask of 022 gives 0666
	// & ~022 = 0644.
	umask(mask);
	if (fchmod(fd, 0666 & ~mask) != 0) {
		int error = errno;
		close(fd);
		errno = error;
		return nullptr;
	}
	return Stream(fd, "w");
}

bool Sync(FILE *file)
{
	// fsync reaches only what the kernel has been given; bytes still in the stream's buffer need
	// an fflush first.
	return fsync(fileno(file)) == 0;
}

bool Replace(const std::string &from, const std::string &to)
{
	// rename is atomic but stays within one file system; across two it fails with EXDEV.
	return rename(from.c_str(), to.c_str()) == 0;
}

bool Remove(const std::string &path)
{
	return unlink(path.c_str()) == 0;
}

bool Terminal(FILE *stream)
{
	return isatty(fileno(stream));
}

size_t FilesAtMost()
{
	struct rlimit limit;
	if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
		return 256;
	// The soft limit, capped: 256 stays 256, while 4096 or no limit gives 1024.
	return limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > 1024 ? 1024 : (size_t)limit.rlim_cur;
}

bool Local(long long unix_time, LocalDate &date)
{
	time_t at = (time_t)unix_time;
	struct tm local;
	if (localtime_r(&at, &local) == nullptr)
		return false;
	// tm_year counts from 1900 and tm_mon from 0, so 125 and 0 are January 2025. tm_gmtoff
	// includes summer time: 7200 at two hours east.
	date = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_gmtoff};
	return true;
}

}  // namespace host
