// The host calls on Windows: names are UTF-16 there and UTF-8 here, a
// file's identity is its volume's serial and its index, and the streams
// carry bytes as they are.
#include "host.h"

// windows.h first: the others need its types.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cerrno>
#include <cstdlib>
#include <cwchar>

namespace host {

namespace {

std::wstring Wide(const std::string &text)
{
	int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), nullptr, 0);
	std::wstring wide((size_t)length, L'\0');
	MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), wide.data(), length);
	return wide;
}

std::string Narrow(const wchar_t *text, size_t size)
{
	int length = WideCharToMultiByte(CP_UTF8, 0, text, (int)size, nullptr, 0, nullptr, nullptr);
	std::string narrow((size_t)length, '\0');
	WideCharToMultiByte(CP_UTF8, 0, text, (int)size, narrow.data(), length, nullptr, nullptr);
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
	if (GetFileType(handle) != FILE_TYPE_DISK)
		return true;  // a device or a pipe: no file of a folder
	BY_HANDLE_FILE_INFORMATION information;
	if (!GetFileInformationByHandle(handle, &information))
		return Failed(false);
	status.kind = information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? Kind::Folder : Kind::Regular;
	status.id = {information.dwVolumeSerialNumber,
	    (unsigned long long)information.nFileIndexHigh << 32 | information.nFileIndexLow};
	return true;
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

bool List(const std::string &folder, std::vector<Entry> &entries, bool types)
{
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
		bool folder_entry = false;
		if (types && found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
			Status status;
			folder_entry = Look(Join(folder, name), status) && status.kind == Kind::Folder;
		} else if (types)
			folder_entry = found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
		entries.push_back({name, folder_entry});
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

FILE *OpenLog(const std::string &path, Status &status)
{
	HANDLE handle = Reach(path, GENERIC_READ, FILE_FLAG_SEQUENTIAL_SCAN);
	if (handle == INVALID_HANDLE_VALUE)
		return Failed<FILE *>(nullptr);
	if (!Fill(handle, status)) {
		int error = errno;
		CloseHandle(handle);
		errno = error;
		return nullptr;
	}
	return Stream(handle, _O_RDONLY, "rb");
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
