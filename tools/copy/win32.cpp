// The copy's seam on Windows.  Every folder is held open without leave to
// delete or rename it, so the path it was opened by reaches it while it is
// held; every name inside is opened without following a reparse point and
// then checked by its handle: its kind, and its final path, which must be
// the held folder's and the name.  Wine does not call a Unix link a
// reparse point and opens what it leads to: the final path is then where
// it led, and the name is refused.  Files are removed and renamed through
// a handle so checked, never by a path looked at before.
#include <windows.h>

#include <ntsecapi.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include "seam.h"

static const DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Held without FILE_SHARE_DELETE: the folder cannot be moved or replaced.
static const DWORD SHARE_HELD = FILE_SHARE_READ | FILE_SHARE_WRITE;
static const DWORD NOT_FOLLOWED = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;
static const DWORD FOLDER_ACCESS = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
static const int WIDE_ROOM = 4096;

static int Error_Of(DWORD nError)
{
	switch (nError) {
	case ERROR_FILE_NOT_FOUND:
	case ERROR_PATH_NOT_FOUND: return SEAM_MISSING;
	case ERROR_FILE_EXISTS:
	case ERROR_ALREADY_EXISTS: return SEAM_EXISTS;
	case 0: return (int)ERROR_GEN_FAILURE;
	default: return (int)nError;
	}
}

static int Error(void) { return Error_Of(GetLastError()); }

// Errors that mean the share is not there: the network is still coming up
// at boot, the server is down, or the drive is not mapped.
static int Is_Unreachable(DWORD nError)
{
	switch (nError) {
	case ERROR_FILE_NOT_FOUND:
	case ERROR_PATH_NOT_FOUND:
	case ERROR_INVALID_DRIVE:
	case ERROR_NOT_READY:
	case ERROR_BAD_NETPATH:
	case ERROR_BAD_NET_NAME:
	case ERROR_NETNAME_DELETED:
	case ERROR_UNEXP_NET_ERR:
	case ERROR_SEM_TIMEOUT:
	case ERROR_NO_NET_OR_BAD_PATH:
	case ERROR_NO_NETWORK:
	case ERROR_NETWORK_UNREACHABLE:
	case ERROR_HOST_UNREACHABLE:
	case ERROR_NO_LOGON_SERVERS: return 1;
	default: return 0;
	}
}

// UTF-8 to UTF-16: 0, SEAM_TOO_LONG, or the system's error.
static int Wide(const char *pszText, wchar_t *pszWide, int nRoom)
{
	int nLength = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, pszText, -1, pszWide, nRoom);
	if (nLength > 0)
		return 0;
	return GetLastError() == ERROR_INSUFFICIENT_BUFFER ? SEAM_TOO_LONG : Error();
}

// UTF-16 of nLength units to UTF-8: 0, or -1 when it does not convert or fit.
static int Narrow(const wchar_t *pszWide, int nLength, char *pszText, int nRoom)
{
	int nBytes = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, pszWide, nLength, pszText, nRoom - 1, NULL, NULL);
	if (nBytes <= 0)
		return -1;
	pszText[nBytes] = '\0';
	return 0;
}

// One name of a folder, never a way out of it nor a stream of a file.
static int Is_One_Name(const char *pszName)
{
	if (pszName[0] == '\0' || strcmp(pszName, ".") == 0 || strcmp(pszName, "..") == 0)
		return 0;
	for (const char *p = pszName; *p != '\0'; p++)
		if (*p == '\\' || *p == '/' || *p == ':')
			return 0;
	return 1;
}

int Seam_Path(const struct Seam_Handle *pIn, const char *pszName, char *pszPath, size_t nRoom)
{
	size_t nAt = strlen(pIn->szPath);
	const char *pszSeparator = nAt > 0 && pIn->szPath[nAt - 1] == '\\' ? "" : "\\";
	int nLength = snprintf(pszPath, nRoom, "%s%s%s", pIn->szPath, pszSeparator, pszName);

	return nLength < 0 || (size_t)nLength >= nRoom ? SEAM_TOO_LONG : 0;
}

// The wide path of pszName in pIn, and its own path in pszPath.
static int Name_In(const struct Seam_Handle *pIn, const char *pszName, char *pszPath, wchar_t *pszWide)
{
	if (!Is_One_Name(pszName))
		return (int)ERROR_INVALID_NAME;
	if (Seam_Path(pIn, pszName, pszPath, SEAM_PATH_ROOM) != 0)
		return SEAM_TOO_LONG;
	return Wide(pszPath, pszWide, WIDE_ROOM);
}

// What a handle holds: SEAM_FILE, SEAM_FOLDER, SEAM_LINK (a reparse point
// that stands for another name), SEAM_OTHER (a device, a pipe).
static int Kind_Of(HANDLE hFile, BY_HANDLE_FILE_INFORMATION *pInformation)
{
	if (GetFileType(hFile) != FILE_TYPE_DISK)
		return SEAM_OTHER;
	if (!GetFileInformationByHandle(hFile, pInformation))
		return -1;
	DWORD nAttributes = pInformation->dwFileAttributes;
	// A reparse point that holds a file's own bytes elsewhere
	// (deduplicated, in a cloud) is the file.
	FILE_ATTRIBUTE_TAG_INFO Tag;
	if (nAttributes & FILE_ATTRIBUTE_REPARSE_POINT &&
	    (!GetFileInformationByHandleEx(hFile, FileAttributeTagInfo, &Tag, sizeof Tag) ||
		IsReparseTagNameSurrogate(Tag.ReparseTag)))
		return SEAM_LINK;
	return nAttributes & FILE_ATTRIBUTE_DIRECTORY ? SEAM_FOLDER : SEAM_FILE;
}

// The final path the system gives a handle: its length, 0 when it cannot.
static DWORD Final_Path(HANDLE hHandle, wchar_t *pszPath, DWORD nRoom)
{
	DWORD nLength = GetFinalPathNameByHandleW(hHandle, pszPath, nRoom, FILE_NAME_NORMALIZED);
	return nLength < nRoom ? nLength : 0;
}

// Whether hFile is the name pszName of the folder pIn holds, and not what a
// link there leads to.  Yes when the system cannot say: the kind the
// handle gives is then the whole check.
static int Is_Reached(HANDLE hFile, const struct Seam_Handle *pIn, const char *pszName)
{
	wchar_t szFolder[WIDE_ROOM], szReached[WIDE_ROOM], szName[MAX_PATH + 1];
	DWORD nFolder = Final_Path((HANDLE)pIn->nHandle, szFolder, WIDE_ROOM - MAX_PATH - 2);
	DWORD nReached = Final_Path(hFile, szReached, WIDE_ROOM);

	if (nFolder == 0 || nReached == 0)
		return 1;
	if (Wide(pszName, szName, MAX_PATH + 1) != 0)
		return 0;
	if (szFolder[nFolder - 1] != L'\\')
		szFolder[nFolder++] = L'\\';
	wcscpy(szFolder + nFolder, szName);
	return CompareStringOrdinal(szReached, (int)nReached, szFolder, -1, TRUE) == CSTR_EQUAL;
}

// What a handle on pszName in pIn holds, a link that the system followed
// named a link too; *pbFollowed then.
static int Kind_In(HANDLE hFile, const struct Seam_Handle *pIn, const char *pszName, BY_HANDLE_FILE_INFORMATION *pInformation,
    int *pbFollowed)
{
	int nKind = Kind_Of(hFile, pInformation);

	*pbFollowed = 0;
	if ((nKind == SEAM_FILE || nKind == SEAM_FOLDER) && !Is_Reached(hFile, pIn, pszName)) {
		*pbFollowed = 1;
		return SEAM_LINK;
	}
	return nKind;
}

static unsigned long long Size_Of(const BY_HANDLE_FILE_INFORMATION *pInformation)
{
	return (unsigned long long)pInformation->nFileSizeHigh << 32 | pInformation->nFileSizeLow;
}

// Seconds since 1970 of a file time.
static long long Seconds_Of(FILETIME Time)
{
	unsigned long long nTicks = (unsigned long long)Time.dwHighDateTime << 32 | Time.dwLowDateTime;
	return (long long)(nTicks / 10000000ull) - 11644473600ll;
}

static void Held(struct Seam_Handle *pHandle, HANDLE hHandle) { pHandle->nHandle = (intptr_t)hHandle; }

int Seam_Open_Share(const char *pszShare, struct Seam_Handle *pShare)
{
	wchar_t szWide[WIDE_ROOM];

	pShare->nHandle = SEAM_CLOSED;
	if (strlen(pszShare) >= sizeof pShare->szPath)
		return SEAM_TOO_LONG;
	int nError = Wide(pszShare, szWide, WIDE_ROOM);
	if (nError != 0)
		return nError;
	// The admin's folder: a link there is theirs, and followed.
	HANDLE hShare = CreateFileW(szWide, FOLDER_ACCESS, SHARE_ALL, NULL, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
	if (hShare == INVALID_HANDLE_VALUE) {
		DWORD nWhy = GetLastError();
		return Is_Unreachable(nWhy) ? SEAM_NOT_MOUNTED : Error_Of(nWhy);
	}
	snprintf(pShare->szPath, sizeof pShare->szPath, "%s", pszShare);
	Held(pShare, hShare);
	BY_HANDLE_FILE_INFORMATION Information;
	int nKind = Kind_Of(hShare, &Information);
	if (nKind != SEAM_FOLDER) {
		nError = nKind < 0 ? Error() : SEAM_NOT_FOLDER;
		Seam_Close(pShare);
		return nError;
	}
	return 0;
}

int Seam_Open_Folder(struct Seam_Handle *pIn, const char *pszName, int bMake, struct Seam_Handle *pFolder)
{
	wchar_t szWide[WIDE_ROOM];

	pFolder->nHandle = SEAM_CLOSED;
	int nError = Name_In(pIn, pszName, pFolder->szPath, szWide);
	if (nError != 0)
		return nError;
	HANDLE hFolder = CreateFileW(szWide, FOLDER_ACCESS, SHARE_HELD, NULL, OPEN_EXISTING, NOT_FOLLOWED, NULL);
	if (hFolder == INVALID_HANDLE_VALUE && Error() == SEAM_MISSING && bMake) {
		// The share's own permissions, inherited.
		if (!CreateDirectoryW(szWide, NULL) && GetLastError() != ERROR_ALREADY_EXISTS)
			return Error();
		hFolder = CreateFileW(szWide, FOLDER_ACCESS, SHARE_HELD, NULL, OPEN_EXISTING, NOT_FOLLOWED, NULL);
	}
	if (hFolder == INVALID_HANDLE_VALUE)
		return GetLastError() == ERROR_DIRECTORY ? SEAM_NOT_FOLDER : Error();
	Held(pFolder, hFolder);
	BY_HANDLE_FILE_INFORMATION Information;
	int bFollowed;
	int nKind = Kind_In(hFolder, pIn, pszName, &Information, &bFollowed);
	if (nKind != SEAM_FOLDER) {
		nError = nKind < 0 ? Error() : SEAM_NOT_FOLDER;
		Seam_Close(pFolder);
		return nError;
	}
	return 0;
}

int Seam_Open_Log(const char *pszPath, struct Seam_Handle *pLog, unsigned long long *pnSize)
{
	wchar_t szWide[WIDE_ROOM];

	pLog->nHandle = SEAM_CLOSED;
	if (strlen(pszPath) >= sizeof pLog->szPath)
		return SEAM_TOO_LONG;
	int nError = Wide(pszPath, szWide, WIDE_ROOM);
	if (nError != 0)
		return nError;
	// The machine's own folder: its links are the admin's.
	HANDLE hLog = CreateFileW(szWide, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
	    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN, NULL);
	if (hLog == INVALID_HANDLE_VALUE)
		return Error();
	snprintf(pLog->szPath, sizeof pLog->szPath, "%s", pszPath);
	Held(pLog, hLog);
	BY_HANDLE_FILE_INFORMATION Information;
	int nKind = Kind_Of(hLog, &Information);
	if (nKind != SEAM_FILE) {
		nError = nKind < 0 ? Error() : SEAM_NOT_REGULAR;
		Seam_Close(pLog);
		return nError;
	}
	*pnSize = Size_Of(&Information);
	return 0;
}

// pszName in pIn opened with nAccess, without following a link, and
// checked: SEAM_NOT_REGULAR unless a regular file inside pIn.
static int Open_Inside(struct Seam_Handle *pIn, const char *pszName, DWORD nAccess, struct Seam_Handle *pFile,
    BY_HANDLE_FILE_INFORMATION *pInformation)
{
	wchar_t szWide[WIDE_ROOM];

	pFile->nHandle = SEAM_CLOSED;
	int nError = Name_In(pIn, pszName, pFile->szPath, szWide);
	if (nError != 0)
		return nError;
	// Folders open too, to be told apart.
	HANDLE hFile = CreateFileW(szWide, nAccess, SHARE_ALL, NULL, OPEN_EXISTING, NOT_FOLLOWED, NULL);
	if (hFile == INVALID_HANDLE_VALUE)
		return Error();
	Held(pFile, hFile);
	int bFollowed;
	int nKind = Kind_In(hFile, pIn, pszName, pInformation, &bFollowed);
	if (nKind != SEAM_FILE) {
		nError = nKind < 0 ? Error() : SEAM_NOT_REGULAR;
		Seam_Close(pFile);
		return nError;
	}
	return 0;
}

int Seam_Open_File(struct Seam_Handle *pIn, const char *pszName, struct Seam_Handle *pFile, unsigned long long *pnSize)
{
	BY_HANDLE_FILE_INFORMATION Information;
	int nError = Open_Inside(pIn, pszName, GENERIC_READ, pFile, &Information);

	if (nError == 0)
		*pnSize = Size_Of(&Information);
	return nError;
}

int Seam_Make_File(struct Seam_Handle *pIn, const char *pszName, struct Seam_Handle *pFile)
{
	wchar_t szWide[WIDE_ROOM];

	pFile->nHandle = SEAM_CLOSED;
	int nError = Name_In(pIn, pszName, pFile->szPath, szWide);
	if (nError != 0)
		return nError;
	// Made new, so nothing there is followed.  Others may read it and,
	// for its rename, delete it; none write it.
	HANDLE hFile = CreateFileW(szWide, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, NULL,
	    CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, NULL);
	if (hFile == INVALID_HANDLE_VALUE) {
		// A folder in the name's place is refused as a name taken.
		DWORD nWhy = GetLastError();
		if (nWhy == ERROR_ACCESS_DENIED && GetFileAttributesW(szWide) != INVALID_FILE_ATTRIBUTES)
			return SEAM_EXISTS;
		return Error_Of(nWhy);
	}
	Held(pFile, hFile);
	BY_HANDLE_FILE_INFORMATION Information;
	int bFollowed;
	if (Kind_In(hFile, pIn, pszName, &Information, &bFollowed) != SEAM_FILE) {
		Seam_Close(pFile);
		return SEAM_NOT_REGULAR;
	}
	return 0;
}

int Seam_Read(struct Seam_Handle *pFile, unsigned long long nOffset, char *pBuffer, size_t nWant, size_t *pnRead)
{
	OVERLAPPED At = {};
	DWORD nRead = 0;

	At.Offset = (DWORD)nOffset;
	At.OffsetHigh = (DWORD)(nOffset >> 32);
	*pnRead = 0;
	if (!ReadFile((HANDLE)pFile->nHandle, pBuffer, nWant < 0x40000000 ? (DWORD)nWant : 0x40000000, &nRead, &At))
		return GetLastError() == ERROR_HANDLE_EOF ? 0 : Error();
	*pnRead = nRead;
	return 0;
}

int Seam_Write(struct Seam_Handle *pFile, const char *pBytes, size_t nLength)
{
	HANDLE hFile = (HANDLE)pFile->nHandle;
	LARGE_INTEGER Zero = {};

	// A read moves the file's pointer: what is written goes at the end.
	if (!SetFilePointerEx(hFile, Zero, NULL, FILE_END))
		return Error();
	while (nLength > 0) {
		DWORD nWritten = 0;
		if (!WriteFile(hFile, pBytes, nLength < 0x40000000 ? (DWORD)nLength : 0x40000000, &nWritten, NULL))
			return Error();
		if (nWritten == 0)
			return (int)ERROR_DISK_FULL;
		pBytes += nWritten;
		nLength -= nWritten;
	}
	return 0;
}

int Seam_Flush(struct Seam_Handle *pHandle)
{
	BY_HANDLE_FILE_INFORMATION Information;

	// A folder's names are the file system's to keep.
	if (GetFileInformationByHandle((HANDLE)pHandle->nHandle, &Information) &&
	    Information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
		return 0;
	return FlushFileBuffers((HANDLE)pHandle->nHandle) ? 0 : Error();
}

int Seam_List(struct Seam_Handle *pFolder, int (*Each)(void *pContext, const char *pszName), void *pContext)
{
	// Read through the held handle, not by its path.
	LONGLONG Room[2048];
	char szName[1024];
	FILE_INFO_BY_HANDLE_CLASS nClass = FileFullDirectoryRestartInfo;

	for (;;) {
		if (!GetFileInformationByHandleEx((HANDLE)pFolder->nHandle, nClass, Room, sizeof Room))
			return GetLastError() == ERROR_NO_MORE_FILES ? 0 : Error();
		nClass = FileFullDirectoryInfo;
		for (const char *pAt = (const char *)Room;;) {
			const FILE_FULL_DIR_INFO *pEntry = (const FILE_FULL_DIR_INFO *)pAt;
			int nLength = (int)(pEntry->FileNameLength / sizeof(wchar_t));
			int bDot = (nLength == 1 && pEntry->FileName[0] == L'.') ||
			    (nLength == 2 && pEntry->FileName[0] == L'.' && pEntry->FileName[1] == L'.');
			// A name not UTF-16 is none the copy made or reads.
			if (!bDot && Narrow(pEntry->FileName, nLength, szName, sizeof szName) == 0) {
				int nAnswer = Each(pContext, szName);
				if (nAnswer != 0)
					return nAnswer;
			}
			if (pEntry->NextEntryOffset == 0)
				break;
			pAt += pEntry->NextEntryOffset;
		}
	}
}

int Seam_Look(struct Seam_Handle *pIn, const char *pszName, int *pnKind, long long *pnWritten)
{
	wchar_t szWide[WIDE_ROOM];
	char szPath[SEAM_PATH_ROOM];
	int nError = Name_In(pIn, pszName, szPath, szWide);

	if (nError != 0)
		return nError;
	HANDLE hFile = CreateFileW(szWide, FILE_READ_ATTRIBUTES, SHARE_ALL, NULL, OPEN_EXISTING, NOT_FOLLOWED, NULL);
	if (hFile == INVALID_HANDLE_VALUE)
		return Error();
	BY_HANDLE_FILE_INFORMATION Information = {};
	int bFollowed;
	int nKind = Kind_In(hFile, pIn, pszName, &Information, &bFollowed);
	nError = nKind < 0 ? Error() : 0;
	CloseHandle(hFile);
	if (nError != 0)
		return nError;
	*pnKind = nKind;
	*pnWritten = Seconds_Of(Information.ftLastWriteTime);
	return 0;
}

int Seam_Time(struct Seam_Handle *pFile, long long *pnWritten)
{
	FILETIME Written;

	if (!GetFileTime((HANDLE)pFile->nHandle, NULL, NULL, &Written))
		return Error();
	*pnWritten = Seconds_Of(Written);
	return 0;
}

// The NT path of a drive or UNC path, as a rename without a folder's
// handle names its target: \??\C:\..., \??\UNC\server\share\...
static int Nt_Path(const char *pszPath, wchar_t *pszWide, int nRoom)
{
	const wchar_t *pszPrefix = L"\\??\\";
	const char *pszRest = pszPath;
	if (strncmp(pszPath, "\\\\?\\", 4) == 0)
		pszRest = pszPath + 4;
	else if (strncmp(pszPath, "\\\\", 2) == 0) {
		pszPrefix = L"\\??\\UNC\\";
		pszRest = pszPath + 2;
	}
	int nPrefix = (int)wcslen(pszPrefix);
	wcscpy(pszWide, pszPrefix);
	return Wide(pszRest, pszWide + nPrefix, nRoom - nPrefix);
}

int Seam_Rename(struct Seam_Handle *pFrom, const char *pszFrom, struct Seam_Handle *pTo, const char *pszTo)
{
	struct Seam_Handle File;
	BY_HANDLE_FILE_INFORMATION Information;
	int nError = Open_Inside(pFrom, pszFrom, DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE, &File, &Information);

	if (nError != 0)
		return nError;
	if (!Is_One_Name(pszTo)) {
		Seam_Close(&File);
		return (int)ERROR_INVALID_NAME;
	}
	// The target named in the folder held, by its handle; a client that
	// cannot rename relative to a handle (a share's, at times) is given
	// the held folder's path, which reaches it while it is held.
	union {
		FILE_RENAME_INFO Rename;
		char Room[sizeof(FILE_RENAME_INFO) + SEAM_PATH_ROOM * sizeof(wchar_t) + 16];
	} Info;
	int bRelative = 1;
	for (int nTry = 0;; nTry++) {
		memset(&Info.Rename, 0, sizeof Info.Rename);
		Info.Rename.ReplaceIfExists = TRUE;
		wchar_t *pszName = Info.Rename.FileName;
		int nRoom = SEAM_PATH_ROOM;
		if (bRelative) {
			Info.Rename.RootDirectory = (HANDLE)pTo->nHandle;
			nError = Wide(pszTo, pszName, nRoom);
		} else {
			char szTarget[SEAM_PATH_ROOM];
			nError = Seam_Path(pTo, pszTo, szTarget, sizeof szTarget);
			if (nError == 0)
				nError = Nt_Path(szTarget, pszName, nRoom);
		}
		if (nError != 0)
			break;
		Info.Rename.FileNameLength = (DWORD)(wcslen(pszName) * sizeof(wchar_t));
		if (SetFileInformationByHandle((HANDLE)File.nHandle, FileRenameInfo, &Info,
			(DWORD)(sizeof Info.Rename + Info.Rename.FileNameLength))) {
			nError = 0;
			break;
		}
		DWORD nWhy = GetLastError();
		if (bRelative && (nWhy == ERROR_INVALID_PARAMETER || nWhy == ERROR_NOT_SUPPORTED || nWhy == ERROR_INVALID_HANDLE)) {
			bRelative = 0;
			continue;
		}
		if ((nWhy != ERROR_ACCESS_DENIED && nWhy != ERROR_SHARING_VIOLATION) || nTry >= 20) {
			nError = Error_Of(nWhy);
			break;
		}
		Sleep(50);
	}
	Seam_Close(&File);
	return nError;
}

int Seam_Remove(struct Seam_Handle *pIn, const char *pszName)
{
	wchar_t szWide[WIDE_ROOM];
	char szPath[SEAM_PATH_ROOM];
	int nError = Name_In(pIn, pszName, szPath, szWide);

	if (nError != 0)
		return nError;
	HANDLE hFile = CreateFileW(szWide, DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE, SHARE_ALL, NULL, OPEN_EXISTING,
	    NOT_FOLLOWED, NULL);
	if (hFile == INVALID_HANDLE_VALUE)
		return Error();
	// A link the system calls one is opened itself, and goes; one it
	// followed (Wine's Unix link) is what it leads to, and stays: only
	// its name could go, and that cannot be reached here.
	BY_HANDLE_FILE_INFORMATION Information;
	int bFollowed;
	int nKind = Kind_In(hFile, pIn, pszName, &Information, &bFollowed);
	if (nKind < 0)
		nError = Error();
	else if (nKind == SEAM_FOLDER || nKind == SEAM_OTHER || bFollowed)
		nError = SEAM_NOT_REGULAR;
	else {
		FILE_DISPOSITION_INFO Disposition = {TRUE};
		if (!SetFileInformationByHandle(hFile, FileDispositionInfo, &Disposition, sizeof Disposition))
			nError = Error();
	}
	CloseHandle(hFile);
	return nError;
}

int Seam_Close(struct Seam_Handle *pHandle)
{
	if (pHandle->nHandle == SEAM_CLOSED)
		return 0;
	BOOL bClosed = CloseHandle((HANDLE)pHandle->nHandle);
	pHandle->nHandle = SEAM_CLOSED;
	return bClosed ? 0 : Error();
}

void Seam_Random(unsigned char *pBytes, size_t nCount, int nTry)
{
	if (RtlGenRandom(pBytes, (ULONG)nCount))
		return;
	LARGE_INTEGER Counter;
	QueryPerformanceCounter(&Counter);
	unsigned long long nMix = (unsigned long long)Counter.QuadPart * 0x9E3779B97F4A7C15ull ^
	    (unsigned long long)GetCurrentProcessId() << 32 ^ GetTickCount64() ^ (unsigned long long)nTry << 56;
	for (size_t i = 0; i < nCount; i++) {
		nMix ^= nMix >> 29;
		nMix *= 0xBF58476D1CE4E5B9ull;
		pBytes[i] = (unsigned char)(nMix >> 56);
	}
}

void Seam_Error_Text(int nError, char *pszText, size_t nRoom)
{
	wchar_t szWide[512];
	DWORD nLength = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, (DWORD)nError, 0,
	    szWide, sizeof szWide / sizeof szWide[0], NULL);

	if (nLength == 0 || Narrow(szWide, (int)nLength, pszText, (int)nRoom) != 0) {
		snprintf(pszText, nRoom, "error %d.", nError);
		return;
	}
	for (char *p = pszText; *p != '\0'; p++)
		if (*p == '\r' || *p == '\n')
			*p = ' ';
	for (size_t n = strlen(pszText); n > 0 && pszText[n - 1] == ' '; n--)
		pszText[n - 1] = '\0';
}

int Seam_Is_Stale(int nError)
{
	// A file deleted under an open handle: another copy put in its place.
	return nError == ERROR_FILE_INVALID || nError == ERROR_DELETE_PENDING;
}
