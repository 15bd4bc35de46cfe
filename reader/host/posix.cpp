// The host calls on Linux and other POSIX systems: names are bytes, and
// UTF-8 by convention.
#include "host.h"

#include <dirent.h>
#include <sched.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>

namespace host {

namespace {

// O_PATH opens a folder to be gone through without reading it, where
// the system has it.
#ifdef O_PATH
const int THROUGH = O_PATH;
#else
const int THROUGH = O_RDONLY;
#endif

void Fill(const struct stat &st, Status &status)
{
	status.kind = S_ISREG(st.st_mode) ? Kind::Regular :
	    S_ISDIR(st.st_mode)           ? Kind::Folder :
	    S_ISBLK(st.st_mode)           ? Kind::Block :
	    S_ISLNK(st.st_mode)           ? Kind::Link :
	    S_ISFIFO(st.st_mode)          ? Kind::Fifo :
	    S_ISCHR(st.st_mode)           ? Kind::Device :
					    Kind::Other;
	status.id = {(unsigned long long)st.st_dev, (unsigned long long)st.st_ino};
	status.size = S_ISREG(st.st_mode) ? (unsigned long long)st.st_size : 0;
	status.links = (unsigned long)st.st_nlink;
}

// close that keeps the errno of what failed before it.
void Close(int fd)
{
	int error = errno;
	close(fd);
	errno = error;
}

// The open file looked at, or closed.
int Looked(int fd, Status &status)
{
	struct stat st;
	if (fd < 0)
		return -1;
	if (fstat(fd, &st) != 0) {
		Close(fd);
		return -1;
	}
	Fill(st, status);
	return fd;
}

// The folder name in folder, opened to be gone through if it is one and
// no link: ELOOP for a link, ENOTDIR for another file.
int Into(int folder, const std::string &name)
{
#ifdef O_PATH
	// The name itself, whatever it is, then looked at.
	int fd = openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
	struct stat st;
	if (fd < 0)
		return -1;
	if (fstat(fd, &st) != 0) {
		Close(fd);
		return -1;
	}
	if (!S_ISDIR(st.st_mode)) {
		close(fd);
		errno = S_ISLNK(st.st_mode) ? ELOOP : ENOTDIR;
		return -1;
	}
	return fd;
#else
	int fd = openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
	struct stat st;
	if (fd < 0 && (errno == ENOTDIR || errno == ELOOP) &&
	    fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
		errno = ELOOP;
	return fd;
#endif
}

// The way to path's last name: the first `theirs` bytes the admin's,
// followed, and each folder past them gone into without following.  The
// folder that holds the last name, open, or -1 with errno set; last is
// that name.  A path with no name past what the admin named gives -2 (the
// whole path is the admin's).
int Way(const std::string &path, size_t theirs, std::string &last)
{
	std::vector<std::string> names;
	size_t end = SplitFound(path, theirs, names);
	if (names.empty())
		return -2;
	std::string admins = end > 0 ? path.substr(0, end) : path[0] == '/' ? "/" : ".";
	int folder = open(admins.c_str(), THROUGH | O_DIRECTORY | O_CLOEXEC);
	for (size_t i = 0; folder >= 0 && i + 1 < names.size(); i++) {
		int inner = Into(folder, names[i]);
		Close(folder);
		folder = inner;
	}
	if (folder < 0)
		return -1;
	last = names.back();
	return folder;
}

// Characters of a name made new, as mkstemp makes them.
std::string Unique()
{
	static const char LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
	static std::mt19937_64 random([] {
		std::random_device device;
		return ((unsigned long long)device() << 32 ^ device()) ^ (unsigned long long)getpid() << 16 ^
		    (unsigned long long)time(nullptr);
	}());
	std::string unique(6, ' ');
	for (char &c : unique)
		c = LETTERS[random() % (sizeof LETTERS - 1)];
	return unique;
}

// Whether name is prefix and six characters Unique gives.
bool MadeFor(const std::string &name, const std::string &prefix)
{
	if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0)
		return false;
	for (size_t i = prefix.size(); i < name.size(); i++)
		if (!(name[i] >= 'A' && name[i] <= 'Z') && !(name[i] >= 'a' && name[i] <= 'z') &&
		    !(name[i] >= '0' && name[i] <= '9'))
			return false;
	return true;
}

// A file made new in folder, named prefix and Unique's characters, none
// followed: its descriptor, name in made, or -1 with errno set.
int MadeNew(int folder, const std::string &prefix, std::string &made)
{
	for (int tries = 0; tries < 100; tries++) {
		std::string name = prefix + Unique();
		int fd = openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
		if (fd >= 0) {
			made = name;
			return fd;
		}
		if (errno != EEXIST)
			return -1;
	}
	return -1;
}

// The files named prefix and Unique's characters in folder that a run
// stopped on the way left: regular, this user's and an hour old, removed.
void RemoveStaleIn(int folder, const std::string &prefix)
{
	int error = errno;
	int fd = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	DIR *dir = fd < 0 ? nullptr : fdopendir(fd);
	if (dir == nullptr) {
		if (fd >= 0)
			close(fd);
		errno = error;
		return;
	}
	time_t now = time(nullptr);
	while (struct dirent *entry = readdir(dir)) {
		struct stat st;
		if (MadeFor(entry->d_name, prefix) && fstatat(folder, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
		    S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_mtime + 3600 < now)
			unlinkat(folder, entry->d_name, 0);
	}
	closedir(dir);
	errno = error;
}

// What comes before path's last name (".", or "/" at the root) and
// that name.
void Split(const std::string &path, std::string &folder, std::string &name)
{
	size_t slash = path.rfind('/');
	folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
	name = slash == std::string::npos ? path : path.substr(slash + 1);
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

bool LookFound(const std::string &path, size_t theirs, Status &status)
{
	std::string last;
	int folder = Way(path, theirs, last);
	if (folder == -2)
		return Look(path, status);
	if (folder < 0)
		return false;
	struct stat st;
	bool found = fstatat(folder, last.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
	Close(folder);
	if (found)
		Fill(st, status);
	return found;
}

bool LookIn(const std::string &folder, size_t theirs, const std::vector<std::string> &names, std::vector<Seen> &looked)
{
	looked.assign(names.size(), Seen());
	if (names.empty())
		return true;
	std::string last;
	int at = Way(Join(folder, names[0]), theirs, last);
	if (at == -2) {
		for (size_t i = 0; i < names.size(); i++)
			if (!(looked[i].there = Look(Join(folder, names[i]), looked[i].status)))
				looked[i].error = errno;
		return true;
	}
	if (at < 0)
		return false;
	for (size_t i = 0; i < names.size(); i++) {
		struct stat st;
		looked[i].there = fstatat(at, names[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
		if (looked[i].there)
			Fill(st, looked[i].status);
		else
			looked[i].error = errno;
	}
	close(at);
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

bool List(const std::string &folder, size_t theirs, std::vector<Entry> &entries, bool types)
{
	std::string last;
	int way = Way(folder, theirs, last), fd = -1;
	if (way == -2)
		fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	else if (way >= 0) {
		int through = Into(way, last);
		Close(way);
		if (through >= 0) {
			fd = openat(through, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
			Close(through);
		}
	}
	DIR *dir = fd < 0 ? nullptr : fdopendir(fd);
	if (dir == nullptr) {
		if (fd >= 0)
			Close(fd);
		return false;
	}
	errno = 0;
	while (struct dirent *entry = readdir(dir)) {
		if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
			continue;
		Entry found{entry->d_name};
		if (types) {
			// A type the listing does not give is looked at, as it is.
			unsigned char type = entry->d_type;
			struct stat st;
			if (type == DT_UNKNOWN && fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
				type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
			found.folder = type == DT_DIR;
			found.link = type == DT_LNK;
		}
		entries.push_back(std::move(found));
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

int OpenLog(const std::string &path, size_t theirs, Status &status)
{
	// A FIFO or a device that a peer put in a log's place is opened
	// without waiting on it.
	const int HOW = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
	std::string last;
	int folder = Way(path, theirs, last), fd = -1;
	if (folder == -2)
		fd = open(path.c_str(), HOW);
	else if (folder >= 0) {
		fd = openat(folder, last.c_str(), HOW | O_NOFOLLOW);
		Close(folder);
	}
	return Looked(fd, status);
}

int StandardInput()
{
	return STDIN_FILENO;
}

long long ReadLog(int log, void *buffer, size_t count)
{
	ssize_t got;
	while ((got = read(log, buffer, count)) < 0 && errno == EINTR)
		;
	return got;
}

bool SeekLog(int log, unsigned long long at)
{
	return lseek(log, (off_t)at, SEEK_SET) == (off_t)at;
}

void CloseLog(int log)
{
	if (log >= 0 && log != STDIN_FILENO)
		Close(log);
}

bool Holed(int fd, unsigned long long size)
{
#ifdef SEEK_HOLE
	int error = errno;
	off_t at = lseek(fd, 0, SEEK_CUR), hole = at < 0 ? -1 : lseek(fd, 0, SEEK_HOLE);
	if (at >= 0)
		lseek(fd, at, SEEK_SET);
	errno = error;
	return hole >= 0 && (unsigned long long)hole < size;
#else
	(void)fd;
	(void)size;
	return false;
#endif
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
	std::string folder, name;
	Split(prefix, folder, name);
	int at = open(folder.c_str(), THROUGH | O_DIRECTORY | O_CLOEXEC);
	if (at < 0)
		return nullptr;
	std::string named;
	int fd = MadeNew(at, name, named);
	Close(at);
	if (fd >= 0)
		made = prefix.substr(0, prefix.size() - name.size()) + named;
	return Stream(fd, "w");
}

bool Sync(FILE *file)
{
	// fsync reaches only what the kernel has been given; bytes still in the stream's buffer need
	// an fflush first.
	return fsync(fileno(file)) == 0;
}

bool LookTarget(const std::string &path, Status &status)
{
	struct stat st;
	if (lstat(path.c_str(), &st) != 0)
		return false;
	Fill(st, status);
	return true;
}

namespace {

// The descriptor an own stream's name gives, or -1.
int OwnDescriptor(const std::string &path)
{
	if (path == "/dev/stdout")
		return STDOUT_FILENO;
	if (path == "/dev/stderr")
		return STDERR_FILENO;
	const std::string FD = "/dev/fd/";
	if (path.size() <= FD.size() || path.size() > FD.size() + 9 || path.compare(0, FD.size(), FD) != 0)
		return -1;
	int fd = 0;
	for (size_t i = FD.size(); i < path.size(); i++) {
		if (path[i] < '0' || path[i] > '9')
			return -1;
		fd = fd * 10 + (path[i] - '0');
	}
	return fd;
}

}  // namespace

bool OwnStream(const std::string &path)
{
	return OwnDescriptor(path) >= 0;
}

FILE *OpenInPlace(const std::string &path, Status &status)
{
	int own = OwnDescriptor(path);
	if (own >= 0)
		return Stream(Looked(fcntl(own, F_DUPFD_CLOEXEC, 0), status), "wb");
	int fd = Looked(open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC), status);
	// Written as any file is, once it is known not to be a FIFO.
	int flags = fd < 0 ? -1 : fcntl(fd, F_GETFL);
	if (fd >= 0 && (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)) {
		Close(fd);
		return nullptr;
	}
	return Stream(fd, "wb");
}

NewFile::~NewFile()
{
	discard();
}

void NewFile::discard()
{
	int error = errno;
	if (file_ != nullptr)
		std::fclose(file_);
	file_ = nullptr;
	if (folder_ >= 0) {
		if (!named_.empty())
			unlinkat((int)folder_, named_.c_str(), 0);
		close((int)folder_);
	}
	folder_ = -1;
	named_.clear();
	errno = error;
}

bool NewFile::make(const std::string &target, const std::string &prefix)
{
	discard();
	std::string folder, beside;
	Split(prefix, beside, prefix_);
	Split(target, folder, target_);
	int at = open(folder.c_str(), THROUGH | O_DIRECTORY | O_CLOEXEC);
	if (at < 0)
		return false;
	folder_ = at;
	RemoveStaleIn(at, prefix_);
	int fd = -1;
#ifdef O_TMPFILE
	// Nameless, and linked in by the name the system gives its open
	// files (no name, no link).
	fd = openat(at, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
	if (fd >= 0 && access(("/proc/self/fd/" + std::to_string(fd)).c_str(), F_OK) != 0) {
		close(fd);
		fd = -1;
		errno = EOPNOTSUPP;
	}
	if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
		discard();
		return false;
	}
#endif
	if (fd < 0)
		fd = MadeNew(at, prefix_, named_);
	file_ = Stream(fd, "wb");
	if (file_ == nullptr) {
		discard();
		return false;
	}
	return true;
}

bool NewFile::commit()
{
	FILE *file = file_;
	file_ = nullptr;
	if (file == nullptr) {
		errno = EBADF;
		return false;
	}
	int folder = (int)folder_;
	bool whole = std::fflush(file) == 0 && !std::ferror(file) && fsync(fileno(file)) == 0;
	if (whole && named_.empty()) {
		// Under the target's own name where nothing is there, else under
		// a name of its own, to be renamed over the target.  Synced, it
		// loses nothing when it is closed.
		std::string self = "/proc/self/fd/" + std::to_string(fileno(file));
		whole = linkat(AT_FDCWD, self.c_str(), folder, target_.c_str(), AT_SYMLINK_FOLLOW) == 0;
		if (whole) {
			std::fclose(file);
			discard();
			return true;
		}
		whole = errno == EEXIST;
		for (int tries = 0; whole && named_.empty(); tries++) {
			std::string name = prefix_ + Unique();
			if (linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
				named_ = name;
			else
				whole = errno == EEXIST && tries < 100;
		}
	}
	int error = errno;
	if (std::fclose(file) != 0 && whole) {
		whole = false;
		error = errno;
	}
	if (whole && renameat(folder, named_.c_str(), folder, target_.c_str()) != 0) {
		whole = false;
		error = errno;
	}
	if (whole)
		named_.clear();
	discard();
	errno = error;
	return whole;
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

size_t Processors()
{
	cpu_set_t set;
	CPU_ZERO(&set);
	if (sched_getaffinity(0, sizeof set, &set) != 0)
		return 1;
	size_t count = CPU_COUNT(&set) > 0 ? (size_t)CPU_COUNT(&set) : 1;
	// Each thread reserves address space for its stack and its heap (some
	// 72 MiB with glibc): under a bound, fewer, a quarter of it for them.
	struct rlimit space;
	if (getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY)
		count = std::max<size_t>(1, std::min<size_t>(count, (size_t)(space.rlim_cur / 4 / (72ULL << 20))));
	return count;
}

// ThreadSanitizer keeps one table of descriptors for the whole process,
// and would take one number in two tables for one descriptor shared.
#if defined(__SANITIZE_THREAD__)
#define ONE_TABLE 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ONE_TABLE 1
#endif
#endif

void OwnFiles()
{
#if defined(CLONE_FILES) && !defined(ONE_TABLE)
	unshare(CLONE_FILES);  // else the table stays shared: slower, no less right
#endif
}

std::string ZoneName()
{
	// TZ as set, else the zone /etc/localtime links to.
	const char *tz = std::getenv("TZ");
	if (tz != nullptr && *tz != '\0')
		return tz[0] == ':' ? tz + 1 : tz;
	char link[PATH_MAX];
	ssize_t length = readlink("/etc/localtime", link, sizeof link - 1);
	if (length <= 0)
		return "localtime";
	std::string target(link, (size_t)length);
	size_t at = target.find("zoneinfo/");
	return at == std::string::npos ? "localtime" : target.substr(at + 9);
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
