// Byte-exact file access on Windows hosts, over the Win32 file API rather
// than the C runtime's text mode, whose rules differ from DOS's.
#include "platform.h"

#include <windows.h>

// Opened for reading and appending only: every write lands at the end of
// the file, whatever the read position.
int Host_Open(const char *pszName, intptr_t *pnHandle, int64_t *pnSize)
{
	HANDLE hFile = CreateFileA(pszName, GENERIC_READ | FILE_APPEND_DATA,
	    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL, OPEN_ALWAYS,
	    FILE_ATTRIBUTE_NORMAL, NULL);
	LARGE_INTEGER nSize;

	if (hFile == INVALID_HANDLE_VALUE)
		return -1;
	if (!GetFileSizeEx(hFile, &nSize)) {
		CloseHandle(hFile);
		return -1;
	}
	*pnHandle = (intptr_t)hFile;
	*pnSize = nSize.QuadPart;
	return 0;
}

int Host_Read(intptr_t nHandle, int64_t nPos, void *pBuffer, int nCount)
{
	OVERLAPPED At = {};
	DWORD nGot = 0;

	At.Offset = (DWORD)(nPos & 0xFFFFFFFF);
	At.OffsetHigh = (DWORD)(nPos >> 32);
	if (!ReadFile((HANDLE)nHandle, pBuffer, (DWORD)nCount, &nGot, &At))
		return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
	return (int)nGot;
}

// A write the file cannot take whole fails; the handle cannot truncate,
// and NTFS does not take part of an append.
int Host_Append(intptr_t nHandle, const void *pBuffer, int nCount)
{
	DWORD nWritten = 0;

	if (!WriteFile((HANDLE)nHandle, pBuffer, (DWORD)nCount, &nWritten, NULL))
		return -1;
	return nWritten == (DWORD)nCount ? nCount : -1;
}

int Host_Close(intptr_t nHandle)
{
	return CloseHandle((HANDLE)nHandle) ? 0 : -1;
}
