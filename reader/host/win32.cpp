// The host calls on Windows: names are UTF-16 there and UTF-8 here, a
// file's identity is its volume's serial and its index, and the streams
// carry bytes as they are.
#include "host.h"

// windows.h first: the others need its types.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <winioctl.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cwchar>

namespace host {

namespace {

// Names go between UTF-16 and UTF-8 and back unchanged, whatever they
// hold: a lone surrogate, which a Windows name may have and no UTF-8
// does, is written as UTF-8 would write its code point (ED A0..BF xx),
// so no two names are ever one.  Bytes no UTF-8 are U+FFFD each.
std::wstring Wide(const std::string &text)
{
	std::wstring wide;
	wide.reserve(text.size());
	for (size_t i = 0; i < text.size();) {
		unsigned char c = (unsigned char)text[i];
		unsigned long point = 0;
		size_t length = c < 0x80  ? 1 :
		    c >= 0xC2 && c < 0xE0 ? 2 :
		    c >= 0xE0 && c < 0xF0 ? 3 :
		    c >= 0xF0 && c < 0xF5 ? 4 :
					    0;
		point = length == 1 ? c : length == 2 ? c & 0x1F : length == 3 ? c & 0x0F : c & 0x07;
		bool good = length > 0 && i + length <= text.size();
		for (size_t k = 1; good && k < length; k++) {
			unsigned char next = (unsigned char)text[i + k];
			good = (next & 0xC0) == 0x80;
			point = point << 6 | (next & 0x3F);
		}
		good =
		    good && !(length == 3 && point < 0x800) && !(length == 4 && (point < 0x10000 || point > 0x10FFFF));
		if (!good) {
			wide.push_back(L'\xFFFD');
			i++;
			continue;
		}
		if (point >= 0x10000) {
			point -= 0x10000;
			wide.push_back((wchar_t)(0xD800 + (point >> 10)));
			wide.push_back((wchar_t)(0xDC00 + (point & 0x3FF)));
		} else
			wide.push_back((wchar_t)point);
		i += length;
	}
	return wide;
}

std::string Narrow(const wchar_t *text, size_t size)
{
	std::string narrow;
	narrow.reserve(size);
	for (size_t i = 0; i < size; i++) {
		unsigned long point = (unsigned short)text[i];
		if (point >= 0xD800 && point < 0xDC00 && i + 1 < size && (unsigned short)text[i + 1] >= 0xDC00 &&
		    (unsigned short)text[i + 1] < 0xE000)
			point = 0x10000 + ((point - 0xD800) << 10) + ((unsigned short)text[++i] - 0xDC00);
		if (point < 0x80)
			narrow.push_back((char)point);
		else if (point < 0x800) {
			narrow.push_back((char)(0xC0 | point >> 6));
			narrow.push_back((char)(0x80 | (point & 0x3F)));
		} else if (point < 0x10000) {
			narrow.push_back((char)(0xE0 | point >> 12));
			narrow.push_back((char)(0x80 | (point >> 6 & 0x3F)));
			narrow.push_back((char)(0x80 | (point & 0x3F)));
		} else {
			narrow.push_back((char)(0xF0 | point >> 18));
			narrow.push_back((char)(0x80 | (point >> 12 & 0x3F)));
			narrow.push_back((char)(0x80 | (point >> 6 & 0x3F)));
			narrow.push_back((char)(0x80 | (point & 0x3F)));
		}
	}
	return narrow;
}

// The system's error as errno has it, for the C library's words.
int Errno(DWORD error)
{
	switch (error) {
	case ERROR_FILE_NOT_FOUND:
	case ERROR_PATH_NOT_FOUND:
	case ERROR_INVALID_NAME:
	case ERROR_INVALID_DRIVE:
	case ERROR_BAD_NETPATH:
	case ERROR_BAD_NET_NAME:
	case ERROR_BAD_PATHNAME: return ENOENT;
	case ERROR_ACCESS_DENIED:
	case ERROR_SHARING_VIOLATION:
	case ERROR_LOCK_VIOLATION: return EACCES;
	case ERROR_FILE_EXISTS:
	case ERROR_ALREADY_EXISTS: return EEXIST;
	case ERROR_DIRECTORY: return ENOTDIR;
	case ERROR_DISK_FULL:
	case ERROR_HANDLE_DISK_FULL: return ENOSPC;
	case ERROR_NOT_ENOUGH_MEMORY:
	case ERROR_OUTOFMEMORY: return ENOMEM;
	case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
	case ERROR_WRITE_PROTECT: return EROFS;
	default: return EIO;
	}
}

// Fails with errno set from the last error.
template <typename T>
T Failed(T result)
{
	errno = Errno(GetLastError());
	return result;
}

const DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A handle on what path reaches, links followed; folders open too.
HANDLE Reach(const std::string &path, DWORD access, DWORD flags = 0)
{
	return CreateFileW(
	    Wide(path).c_str(), access, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
}

bool Fill(HANDLE handle, Status &status)
{
	status = Status();
	DWORD type = GetFileType(handle);
	if (type != FILE_TYPE_DISK) {
		// A device or a pipe: no file of a folder.
		status.kind = type == FILE_TYPE_CHAR ? Kind::Device : type == FILE_TYPE_PIPE ? Kind::Fifo : Kind::Other;
		return true;
	}
	BY_HANDLE_FILE_INFORMATION information;
	if (!GetFileInformationByHandle(handle, &information))
		return Failed(false);
	// A reparse point that stands for another name is a link; one that
	// holds the file's own bytes elsewhere (deduplicated, in a cloud) is
	// the file.
	DWORD attributes = information.dwFileAttributes;
	FILE_ATTRIBUTE_TAG_INFO tag;
	bool link = attributes & FILE_ATTRIBUTE_REPARSE_POINT &&
	    (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) ||
		IsReparseTagNameSurrogate(tag.ReparseTag));
	status.kind = link ? Kind::Link : attributes & FILE_ATTRIBUTE_DIRECTORY ? Kind::Folder : Kind::Regular;
	status.id = {information.dwVolumeSerialNumber,
	    (unsigned long long)information.nFileIndexHigh << 32 | information.nFileIndexLow};
	if (status.kind == Kind::Regular)
		status.size = (unsigned long long)information.nFileSizeHigh << 32 | information.nFileSizeLow;
	status.links = information.nNumberOfLinks;
	return true;
}

// CloseHandle that keeps errno.
void Close(HANDLE handle)
{
	int error = errno;
	CloseHandle(handle);
	errno = error;
}

// The path the system gives what handle holds, or "" when it cannot.
std::wstring FinalPath(HANDLE handle)
{
	std::wstring name(32768, L'\0');
	DWORD length = GetFinalPathNameByHandleW(handle, name.data(), (DWORD)name.size(), FILE_NAME_NORMALIZED);
	if (length == 0 || length >= name.size())
		return L"";
	name.resize(length);
	return name;
}

// Whether handle holds the entry name of the folder at folder's final
// path, and not what a link there leads to: a system that does not call
// a link a reparse point (Wine, for a Unix one) still gives the final
// path of where it led.  True when the system cannot say.
bool Reached(HANDLE handle, const std::wstring &folder, const std::wstring &name)
{
	std::wstring reached = FinalPath(handle);
	if (reached.empty() || folder.empty())
		return true;
	std::wstring expected = folder + (folder.back() == L'\\' ? L"" : L"\\") + name;
	return CompareStringOrdinal(
		   reached.c_str(), (int)reached.size(), expected.c_str(), (int)expected.size(), TRUE) == CSTR_EQUAL;
}

// Held open without FILE_SHARE_DELETE, a folder cannot be renamed or
// replaced while its handle lasts.
const DWORD SHARE_HELD = FILE_SHARE_READ | FILE_SHARE_WRITE;
const DWORD NOT_FOLLOWED = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;

// The way to a name found in a share: what the admin named followed, each
// folder past it opened where it is, no reparse point, and held until
// the way is done.
struct Way {
	bool admins = false;              // nothing past what the admin named
	std::vector<HANDLE> held;         // the folders on the way
	std::wstring path, name, folder;  // the last name's path, the name, and its folder's final path
	Way() = default;
	Way(const Way &) = delete;
	Way &operator=(const Way &) = delete;
	~Way()
	{
		for (HANDLE handle : held)
			Close(handle);
	}
};

// Reaches all but the last name of path; false with errno set (ELOOP for
// a link on the way).
bool Walk(const std::string &path, size_t theirs, Way &way)
{
	std::vector<std::string> names;
	size_t end = SplitFound(path, theirs, names);
	if (names.empty()) {
		way.admins = true;
		return true;
	}
	// The admin's folder is theirs to rename: only its final path is
	// needed.
	std::string admins = end > 0 ? path.substr(0, end) : ".";
	HANDLE folder = Reach(admins, 0);
	if (folder == INVALID_HANDLE_VALUE)
		return Failed(false);
	way.held.push_back(folder);
	std::string at = admins;
	std::wstring reached = FinalPath(folder);
	for (size_t i = 0; i + 1 < names.size(); i++) {
		at += (IsSeparator(at.back()) ? "" : "\\") + names[i];
		folder = CreateFileW(
		    Wide(at).c_str(), FILE_READ_ATTRIBUTES, SHARE_HELD, nullptr, OPEN_EXISTING, NOT_FOLLOWED, nullptr);
		if (folder == INVALID_HANDLE_VALUE)
			return Failed(false);
		way.held.push_back(folder);
		Status status;
		if (!Fill(folder, status))
			return false;
		if (status.kind == Kind::Link || !Reached(folder, reached, Wide(names[i]))) {
			errno = ELOOP;
			return false;
		}
		if (status.kind != Kind::Folder) {
			errno = ENOTDIR;
			return false;
		}
		reached = FinalPath(folder);
	}
	way.path = Wide(at + (IsSeparator(at.back()) ? "" : "\\") + names.back());
	way.name = Wide(names.back());
	way.folder = reached;
	return true;
}

// The last name of a way, opened where it is: a link there is
// Kind::Link, whether the system calls it a reparse point or not.
HANDLE Last(const Way &way, DWORD access, DWORD share, DWORD flags, Status &status)
{
	HANDLE handle =
	    CreateFileW(way.path.c_str(), access, share, nullptr, OPEN_EXISTING, NOT_FOLLOWED | flags, nullptr);
	if (handle == INVALID_HANDLE_VALUE)
		return Failed(INVALID_HANDLE_VALUE);
	if (!Fill(handle, status)) {
		Close(handle);
		return INVALID_HANDLE_VALUE;
	}
	if (status.kind != Kind::Link && GetFileType(handle) == FILE_TYPE_DISK &&
	    !Reached(handle, way.folder, way.name))
		status.kind = Kind::Link;
	return handle;
}

// The handle as a C stream, or closed.
FILE *Stream(HANDLE handle, int flags, const char *mode)
{
	if (handle == INVALID_HANDLE_VALUE)
		return Failed<FILE *>(nullptr);
	int fd = _open_osfhandle((intptr_t)handle, flags | _O_BINARY);
	if (fd < 0) {
		CloseHandle(handle);
		return nullptr;
	}
	FILE *file = _fdopen(fd, mode);
	if (file == nullptr) {
		int error = errno;
		_close(fd);
		errno = error;
	}
	return file;
}

// A file made new, named prefix, a name of this process's own and
// suffix; the whole name in made.
HANDLE MakeNew(const std::string &prefix, const char *suffix, DWORD access, DWORD share, DWORD flags, std::string &made)
{
	static unsigned long count = 0;
	for (int tries = 0; tries < 100; tries++) {
		char unique[32];
		std::snprintf(unique, sizeof unique, "%lx-%lx", GetCurrentProcessId(), count++);
		std::string name = prefix + unique + suffix;
		HANDLE handle = CreateFileW(Wide(name).c_str(), access, share, nullptr, CREATE_NEW, flags, nullptr);
		if (handle != INVALID_HANDLE_VALUE) {
			made = name;
			return handle;
		}
		if (GetLastError() != ERROR_FILE_EXISTS)
			break;
	}
	return INVALID_HANDLE_VALUE;
}

UINT console_page = 0;

void RestoreConsole()
{
	SetConsoleOutputCP(console_page);
}

}  // namespace

std::vector<std::string> Arguments(int, char *[])
{
	// Bytes out, as on Linux: no CR before each LF, no end at a Ctrl-Z.
	_setmode(_fileno(stdin), _O_BINARY);
	_setmode(_fileno(stdout), _O_BINARY);
	_setmode(_fileno(stderr), _O_BINARY);
	// A console shows what startlog writes as UTF-8, as it was before
	// once startlog is done.
	if (Terminal(stdout) || Terminal(stderr)) {
		console_page = GetConsoleOutputCP();
		if (console_page != CP_UTF8 && SetConsoleOutputCP(CP_UTF8))
			std::atexit(RestoreConsole);
	}
	// The command line as Windows holds it, in UTF-16: no code page loses
	// a name.
	int count = 0;
	wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count);
	std::vector<std::string> arguments;
	for (int i = 0; wide != nullptr && i < count; i++)
		arguments.push_back(Narrow(wide[i], std::wcslen(wide[i])));
	LocalFree(wide);
	return arguments;
}

bool Look(const std::string &path, Status &status)
{
	HANDLE handle = Reach(path, 0);
	if (handle == INVALID_HANDLE_VALUE)
		return Failed(false);
	bool known = Fill(handle, status);
	CloseHandle(handle);
	return known;
}

bool LookFound(const std::string &path, size_t theirs, Status &status)
{
	Way way;
	if (!Walk(path, theirs, way))
		return false;
	if (way.admins)
		return Look(path, status);
	HANDLE handle = Last(way, 0, SHARE_ALL, 0, status);
	if (handle == INVALID_HANDLE_VALUE)
		return false;
	CloseHandle(handle);
	return true;
}

bool LookIn(const std::string &folder, size_t theirs, const std::vector<std::string> &names, std::vector<Seen> &looked)
{
	looked.assign(names.size(), Seen());
	if (names.empty())
		return true;
	Way way;
	if (!Walk(Join(folder, names[0]), theirs, way))
		return false;
	std::wstring base = way.admins ? L"" : way.path.substr(0, way.path.size() - way.name.size());
	for (size_t i = 0; i < names.size(); i++) {
		Seen &one = looked[i];
		if (way.admins) {
			if (!(one.there = Look(Join(folder, names[i]), one.status)))
				one.error = errno;
			continue;
		}
		way.name = Wide(names[i]);
		way.path = base + way.name;
		HANDLE handle = Last(way, 0, SHARE_ALL, 0, one.status);
		if (!(one.there = handle != INVALID_HANDLE_VALUE))
			one.error = errno;
		else
			CloseHandle(handle);
	}
	return true;
}

bool Look(FILE *file, Status &status)
{
	return Fill((HANDLE)_get_osfhandle(_fileno(file)), status);
}

bool Readable(const std::string &path)
{
	HANDLE handle = Reach(path, GENERIC_READ);
	if (handle == INVALID_HANDLE_VALUE)
		return Failed(false);
	CloseHandle(handle);
	return true;
}

std::string RealPath(const std::string &path)
{
	HANDLE handle = Reach(path, 0);
	if (handle == INVALID_HANDLE_VALUE)
		return Failed(std::string());
	wchar_t name[32768];
	DWORD length = GetFinalPathNameByHandleW(handle, name, sizeof name / sizeof name[0], FILE_NAME_NORMALIZED);
	CloseHandle(handle);
	if (length == 0 || length >= sizeof name / sizeof name[0])
		return Failed(std::string());
	std::string real = Narrow(name, length);
	// \\?\C:\Logs as C:\Logs, \\?\UNC\server\share as \\server\share.
	if (real.rfind("\\\\?\\UNC\\", 0) == 0)
		return real.replace(0, 7, "\\");
	if (real.rfind("\\\\?\\", 0) == 0)
		return real.substr(4);
	return real;
}

size_t LastSeparator(const std::string &path)
{
	return path.find_last_of("\\/");
}

bool IsSeparator(char c)
{
	return c == '\\' || c == '/';
}

std::string Join(const std::string &folder, const std::string &name)
{
	if (!folder.empty() && IsSeparator(folder.back()))
		return folder + name;
	return folder + (folder.find('\\') != std::string::npos ? "\\" : "/") + name;
}

bool List(const std::string &folder, size_t theirs, std::vector<Entry> &entries, bool types)
{
	// The folder held where it is while it is listed.
	Way way;
	if (!Walk(folder, theirs, way))
		return false;
	if (!way.admins) {
		Status status;
		HANDLE handle = Last(way, FILE_READ_ATTRIBUTES, SHARE_HELD, 0, status);
		if (handle == INVALID_HANDLE_VALUE)
			return false;
		way.held.push_back(handle);
		if (status.kind != Kind::Folder) {
			errno = status.kind == Kind::Link ? ELOOP : ENOTDIR;
			return false;
		}
	}
	WIN32_FIND_DATAW found;
	HANDLE find = FindFirstFileExW(Wide(Join(folder, "*")).c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
	    nullptr, FIND_FIRST_EX_LARGE_FETCH);
	if (find == INVALID_HANDLE_VALUE) {
		// A drive's root holds no "." to find.
		if (GetLastError() == ERROR_FILE_NOT_FOUND)
			return true;
		return Failed(false);
	}
	do {
		std::string name = Narrow(found.cFileName, std::wcslen(found.cFileName));
		if (name == "." || name == "..")
			continue;
		Entry entry{name};
		if (types) {
			// A reparse point's tag in dwReserved0.
			entry.link = found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT &&
			    IsReparseTagNameSurrogate(found.dwReserved0);
			entry.folder = !entry.link && found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
		}
		entries.push_back(std::move(entry));
	} while (FindNextFileW(find, &found));
	DWORD error = GetLastError();
	FindClose(find);
	if (error != ERROR_NO_MORE_FILES) {
		errno = Errno(error);
		return false;
	}
	return true;
}

FILE *Open(const std::string &path, const char *mode)
{
	return _wfopen(Wide(path).c_str(), Wide(mode).c_str());
}

int OpenLog(const std::string &path, size_t theirs, Status &status)
{
	Way way;
	if (!Walk(path, theirs, way))
		return -1;
	HANDLE handle;
	if (way.admins) {
		handle = Reach(path, GENERIC_READ, FILE_FLAG_SEQUENTIAL_SCAN);
		if (handle == INVALID_HANDLE_VALUE)
			return Failed(-1);
		if (!Fill(handle, status)) {
			Close(handle);
			return -1;
		}
	} else {
		// Read as it is, whoever renames it after.
		handle = Last(way, GENERIC_READ, SHARE_ALL, FILE_FLAG_SEQUENTIAL_SCAN, status);
		if (handle == INVALID_HANDLE_VALUE)
			return -1;
		if (status.kind == Kind::Link) {
			CloseHandle(handle);
			errno = ELOOP;
			return -1;
		}
	}
	int fd = _open_osfhandle((intptr_t)handle, _O_RDONLY | _O_BINARY);
	if (fd < 0)
		CloseHandle(handle);
	return fd;
}

int StandardInput()
{
	return _fileno(stdin);
}

long long ReadLog(int log, void *buffer, size_t count)
{
	return _read(log, buffer, (unsigned)std::min<size_t>(count, INT_MAX));
}

bool SeekLog(int log, unsigned long long at)
{
	return _lseeki64(log, (long long)at, SEEK_SET) == (long long)at;
}

void CloseLog(int log)
{
	if (log >= 0 && log != _fileno(stdin))
		_close(log);
}

bool Holed(int log, unsigned long long size)
{
	// A sparse file whose allocated ranges leave out some of [0, size).
	HANDLE handle = (HANDLE)_get_osfhandle(log);
	BY_HANDLE_FILE_INFORMATION information;
	if (size == 0 || !GetFileInformationByHandle(handle, &information) ||
	    !(information.dwFileAttributes & FILE_ATTRIBUTE_SPARSE_FILE))
		return false;
	FILE_ALLOCATED_RANGE_BUFFER asked, ranges[64];
	unsigned long long covered = 0;
	while (covered < size) {
		asked.FileOffset.QuadPart = (LONGLONG)covered;
		asked.Length.QuadPart = (LONGLONG)(size - covered);
		DWORD bytes = 0;
		BOOL all = DeviceIoControl(
		    handle, FSCTL_QUERY_ALLOCATED_RANGES, &asked, sizeof asked, ranges, sizeof ranges, &bytes, nullptr);
		if (!all && GetLastError() != ERROR_MORE_DATA)
			return false;  // the system cannot say: no hole known
		size_t count = bytes / sizeof ranges[0];
		for (size_t i = 0; i < count; i++) {
			unsigned long long from = (unsigned long long)ranges[i].FileOffset.QuadPart;
			if (from > covered)
				return true;
			covered = std::max(covered, from + (unsigned long long)ranges[i].Length.QuadPart);
		}
		if (all || count == 0)
			break;
	}
	return covered < size;
}

FILE *Temporary()
{
	wchar_t folder[MAX_PATH + 1];
	DWORD length = GetTempPathW(MAX_PATH + 1, folder);
	if (length == 0 || length > MAX_PATH)
		return Failed<FILE *>(nullptr);
	// Deleted by the system when its last handle closes, at the end of
	// the process too.
	std::string made;
	return Stream(MakeNew(Narrow(folder, length) + "startlog-", ".tmp", GENERIC_READ | GENERIC_WRITE, 0,
			  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, made),
	    _O_RDWR, "w+b");
}

FILE *CreateNew(const std::string &prefix, std::string &made)
{
	return Stream(
	    MakeNew(prefix, "", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, FILE_ATTRIBUTE_NORMAL, made),
	    _O_WRONLY, "wb");
}

bool Sync(FILE *file)
{
	if (!FlushFileBuffers((HANDLE)_get_osfhandle(_fileno(file))))
		return Failed(false);
	return true;
}

namespace {

// The folder of path's last name, as path writes it.
std::string FolderOf(const std::string &path)
{
	size_t slash = LastSeparator(path);
	return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

// Whether name is prefix and what MakeNew adds: hex digits, a dash and
// hex digits.
bool MadeFor(const std::string &name, const std::string &prefix)
{
	if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
		return false;
	size_t dash = name.find('-', prefix.size());
	if (dash == std::string::npos || dash == prefix.size() || dash + 1 == name.size())
		return false;
	for (size_t i = prefix.size(); i < name.size(); i++)
		if (i != dash && !(name[i] >= '0' && name[i] <= '9') && !(name[i] >= 'a' && name[i] <= 'f'))
			return false;
	return true;
}

// The files named as MakeNew names them for prefix that a run stopped
// on the way left: regular and an hour old, removed.
void RemoveStale(const std::string &prefix)
{
	int error = errno;
	std::string folder = FolderOf(prefix), name = prefix.substr(folder == "." ? 0 : folder.size());
	WIN32_FIND_DATAW found;
	HANDLE find =
	    FindFirstFileExW(Wide(prefix + "*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
	if (find == INVALID_HANDLE_VALUE) {
		errno = error;
		return;
	}
	FILETIME now_time;
	GetSystemTimeAsFileTime(&now_time);
	ULARGE_INTEGER now = {{now_time.dwLowDateTime, now_time.dwHighDateTime}};
	const unsigned long long HOUR = 3600ULL * 10000000ULL;
	do {
		ULARGE_INTEGER written = {{found.ftLastWriteTime.dwLowDateTime, found.ftLastWriteTime.dwHighDateTime}};
		std::string found_name = Narrow(found.cFileName, std::wcslen(found.cFileName));
		if (MadeFor(found_name, name) &&
		    !(found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
		    written.QuadPart + HOUR < now.QuadPart)
			DeleteFileW(Wide(folder == "." ? found_name : folder + found_name).c_str());
	} while (FindNextFileW(find, &found));
	FindClose(find);
	errno = error;
}

}  // namespace

bool LookTarget(const std::string &path, Status &status)
{
	HANDLE handle = CreateFileW(Wide(path).c_str(), 0, SHARE_ALL, nullptr, OPEN_EXISTING, NOT_FOLLOWED, nullptr);
	if (handle == INVALID_HANDLE_VALUE)
		return Failed(false);
	bool known = Fill(handle, status);
	if (known && status.kind != Kind::Link && GetFileType(handle) == FILE_TYPE_DISK) {
		// A link the system does not call a reparse point: the file
		// reached is not the name in its folder.
		HANDLE folder = Reach(FolderOf(path), 0);
		if (folder != INVALID_HANDLE_VALUE) {
			size_t slash = LastSeparator(path);
			if (!Reached(handle, FinalPath(folder),
				Wide(path.substr(slash == std::string::npos ? 0 : slash + 1))))
				status.kind = Kind::Link;
			CloseHandle(folder);
		}
	}
	Close(handle);
	return known;
}

bool OwnStream(const std::string &)
{
	return false;
}

FILE *OpenInPlace(const std::string &path, Status &status)
{
	HANDLE handle = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, SHARE_HELD, nullptr, OPEN_EXISTING,
	    FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
	if (handle == INVALID_HANDLE_VALUE)
		return Failed<FILE *>(nullptr);
	if (!Fill(handle, status)) {
		Close(handle);
		return nullptr;
	}
	if (status.kind == Kind::Link) {
		CloseHandle(handle);
		errno = ELOOP;
		return nullptr;
	}
	return Stream(handle, _O_WRONLY, "wb");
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
	if (!named_.empty())
		DeleteFileW(Wide(named_).c_str());
	named_.clear();
	errno = error;
}

bool NewFile::make(const std::string &target, const std::string &prefix)
{
	discard();
	target_ = target;
	prefix_ = prefix;
	RemoveStale(prefix);
	// Made new, so no link is followed; deleted by name if not committed.
	std::string made;
	HANDLE handle = MakeNew(prefix, "", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
	    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, made);
	if (handle != INVALID_HANDLE_VALUE)
		named_ = made;
	file_ = Stream(handle, _O_WRONLY, "wb");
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
	bool whole = file != nullptr && std::fflush(file) == 0 && !std::ferror(file) && Sync(file);
	int error = errno;
	if (file != nullptr && std::fclose(file) != 0 && whole) {
		whole = false;
		error = errno;
	}
	// A link in the target's place is replaced, not followed.
	if (whole && !Replace(named_, target_)) {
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
	if (!MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
		return Failed(false);
	return true;
}

bool Remove(const std::string &path)
{
	if (!DeleteFileW(Wide(path).c_str()))
		return Failed(false);
	return true;
}

bool Terminal(FILE *stream)
{
	// NUL is a character device too, but no console.
	HANDLE handle = (HANDLE)_get_osfhandle(_fileno(stream));
	DWORD mode;
	return GetFileType(handle) == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode);
}

size_t FilesAtMost()
{
	return (size_t)_getmaxstdio();
}

size_t Processors()
{
	DWORD_PTR process = 0, system = 0;
	if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0)
		return 1;
	size_t count = 0;
	for (; process != 0; process &= process - 1)
		count++;
	return count;
}

void OwnFiles()
{
	// A process's handles are one table here, its lock the system's own.
}

std::string ZoneName()
{
	DYNAMIC_TIME_ZONE_INFORMATION zone;
	if (GetDynamicTimeZoneInformation(&zone) == TIME_ZONE_ID_INVALID || zone.TimeZoneKeyName[0] == L'\0')
		return "localtime";
	return Narrow(zone.TimeZoneKeyName, std::wcslen(zone.TimeZoneKeyName));
}

bool Local(long long unix_time, LocalDate &date)
{
	// 100 ns since 1601, and Windows' own zone and its rules for that day.
	const long long EPOCH = 116444736000000000LL, SECOND = 10000000LL;
	ULARGE_INTEGER at;
	at.QuadPart = (ULONGLONG)(unix_time * SECOND + EPOCH);
	FILETIME utc_time = {at.LowPart, at.HighPart}, local_time;
	SYSTEMTIME utc, local;
	if (!FileTimeToSystemTime(&utc_time, &utc) || !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local) ||
	    !SystemTimeToFileTime(&local, &local_time))
		return Failed(false);
	ULARGE_INTEGER local_at = {{local_time.dwLowDateTime, local_time.dwHighDateTime}};
	date = {
	    local.wYear, local.wMonth, local.wDay, ((long long)local_at.QuadPart - (long long)at.QuadPart) / SECOND};
	return true;
}

}  // namespace host
