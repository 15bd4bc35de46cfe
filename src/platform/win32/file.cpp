// Byte-exact file access on Windows hosts, over the Win32 file API rather
// than the C runtime's text mode, whose rules differ from DOS's.
#include "../platform.h"

#include <string.h>
#include <windows.h>

static const DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

static int Size_Of(HANDLE hFile, int64_t *pnSize)
{
	LARGE_INTEGER nSize;

	if (!GetFileSizeEx(hFile, &nSize))
		return -1;
	*pnSize = nSize.QuadPart;
	return 0;
}

// Opened for reading and appending only: every write lands at the end of
// the file, whatever the read position.
int Host_Open(const char *pszName, intptr_t *pnHandle, int64_t *pnSize, int *pnCreated)
{
	HANDLE hFile = CreateFileA(pszName, GENERIC_READ | FILE_APPEND_DATA, SHARE_ALL, NULL,
	    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);

	if (hFile == INVALID_HANDLE_VALUE)
		return -1;
	*pnCreated = GetLastError() != ERROR_ALREADY_EXISTS;
	// A pipe would block the start or swallow the line: a log is a file.
	if (GetFileType(hFile) == FILE_TYPE_PIPE || Size_Of(hFile, pnSize) != 0) {
		CloseHandle(hFile);
		return -1;
	}
	*pnHandle = (intptr_t)hFile;
	return 0;
}

static OVERLAPPED At(uint64_t nPos)
{
	OVERLAPPED Where;

	memset(&Where, 0, sizeof Where);
	Where.Offset = (DWORD)(nPos & 0xFFFFFFFF);
	Where.OffsetHigh = (DWORD)(nPos >> 32);
	return Where;
}

// Byte-range locks are mandatory here, so the lock lies where no reader
// of the log reads.  Tried again and again, to bound the wait.
int Host_Lock(intptr_t nHandle, int64_t *pnSize)
{
	OVERLAPPED Where = At(LOCK_OFFSET);
	int nWaited = 0, nPause = LOCK_PAUSE_MS, nLocked;

	while (!(nLocked = LockFileEx((HANDLE)nHandle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY,
		     0, 1, 0, &Where)) &&
	    GetLastError() == ERROR_LOCK_VIOLATION && nWaited < LOCK_WAIT_MS) {
		Sleep((DWORD)nPause);
		nWaited += nPause;
		nPause = Next_Pause(nPause);
	}
	if (Size_Of((HANDLE)nHandle, pnSize) != 0)
		return -1;
	return nLocked ? 0 : -1;
}

int Host_Read(intptr_t nHandle, int64_t nPos, void *pBuffer, int nCount)
{
	OVERLAPPED Where = At((uint64_t)nPos);
	DWORD nGot = 0;

	if (!ReadFile((HANDLE)nHandle, pBuffer, (DWORD)nCount, &nGot, &Where))
		return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
	return (int)nGot;
}

// Removes what a failed write left behind the file's old end nSize,
// provided those bytes are the start of this write: what another run
// appended stays.  The append-only handle cannot cut the file, so a
// second one, opened for writing, does.
static void Take_Back(HANDLE hFile, int64_t nSize, const void *pBuffer, int nCount)
{
	char Tail[APPEND_MAX];
	int64_t nNow;
	LARGE_INTEGER nEnd;
	HANDLE hCut;

	if (Size_Of(hFile, &nNow) != 0 || nNow <= nSize || nNow - nSize > nCount)
		return;
	if (Host_Read((intptr_t)hFile, nSize, Tail, (int)(nNow - nSize)) != (int)(nNow - nSize) ||
	    memcmp(Tail, pBuffer, (size_t)(nNow - nSize)) != 0)
		return;
	hCut = ReOpenFile(hFile, GENERIC_WRITE, SHARE_ALL, 0);
	if (hCut == INVALID_HANDLE_VALUE)
		return;
	nEnd.QuadPart = nSize;
	if (SetFilePointerEx(hCut, nEnd, NULL, FILE_BEGIN))
		SetEndOfFile(hCut);
	CloseHandle(hCut);
}

// All or nothing: a volume can take part of a write (a full disk, a
// quota, a network share), and the part is taken back.
int Host_Append(intptr_t nHandle, int64_t nSize, const void *pBuffer, int nCount)
{
	DWORD nWritten = 0;

	if (WriteFile((HANDLE)nHandle, pBuffer, (DWORD)nCount, &nWritten, NULL) &&
	    nWritten == (DWORD)nCount)
		return nCount;
	Take_Back((HANDLE)nHandle, nSize, pBuffer, nCount);
	return -1;
}

// FlushFileBuffers takes an append-only handle; a device such as NUL has
// nothing to flush.  A new file's folder needs nothing more: NTFS
// journals the name.
int Host_Sync(intptr_t nHandle, const char *)
{
	if (GetFileType((HANDLE)nHandle) != FILE_TYPE_DISK)
		return 0;
	return FlushFileBuffers((HANDLE)nHandle) ? 0 : -1;
}

int Host_Close(intptr_t nHandle)
{
	OVERLAPPED Where = At(LOCK_OFFSET);

	UnlockFileEx((HANDLE)nHandle, 0, 1, 0, &Where);  // fails when not had
	return CloseHandle((HANDLE)nHandle) ? 0 : -1;
}
