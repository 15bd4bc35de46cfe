// Byte-exact file access on DOS: handles through INT 21h, 32-bit
// positions (a FAT file is under 4 GiB).
#include "../platform.h"

#include "dos.h"

static const int DOS_FILE_NOT_FOUND = 2;
static const int DOS_INVALID_FUNCTION = 1;  // no SHARE for locks, DOS before 3.3 for commits
static const int DOS_LOCK_VIOLATION = 0x21;

int Host_Open(const char *pszName, intptr_t *pnHandle, int64_t *pnSize, int *pnCreated)
{
	int nHandle = Int21_Open(pszName, 0);
	int32_t nSize;

	*pnCreated = 0;
	if (nHandle == -DOS_FILE_NOT_FOUND) {
		nHandle = Int21_Open(pszName, 1);
		*pnCreated = nHandle >= 0;
	}
	if (nHandle < 0)
		return -1;
	if ((nSize = Int21_Seek(nHandle, 0, SEEK_END)) < 0) {
		Int21_Close(nHandle);
		return -1;
	}
	*pnHandle = nHandle;
	*pnSize = (uint32_t)nSize;
	return 0;
}

// INT 21h 5Ch, where SHARE is loaded; without it there are no locks.
int Host_Lock(intptr_t nHandle, int64_t *pnSize)
{
	int nError, nTicks;
	int32_t nSize;

	for (nTicks = 0; (nError = Int21_Lock((int)nHandle, LOCK_OFFSET, 1, 0)) == DOS_LOCK_VIOLATION &&
	     nTicks < LOCK_WAIT_MS / 55;
	     nTicks++)
		Wait_Tick();
	if ((nSize = Int21_Seek((int)nHandle, 0, SEEK_END)) < 0)
		return -1;
	*pnSize = (uint32_t)nSize;
	return nError == 0 ? 0 : -1;
}

int Host_Read(intptr_t nHandle, int64_t nPos, void *pBuffer, int nCount)
{
	if (Int21_Seek((int)nHandle, (int32_t)nPos, SEEK_SET) < 0)
		return -1;
	return Int21_Read((int)nHandle, pBuffer, (unsigned)nCount);
}

// All or nothing: what a short write left is cut off again by writing
// no bytes at the old end, which sets the file's length there.
int Host_Append(intptr_t nHandle, int64_t nSize, const void *pBuffer, int nCount)
{
	int nWritten;

	if (Int21_Seek((int)nHandle, 0, SEEK_END) < 0)
		return -1;
	nWritten = Int21_Write((int)nHandle, pBuffer, (unsigned)nCount);
	if (nWritten == nCount)
		return nCount;
	if (Int21_Seek((int)nHandle, (int32_t)nSize, SEEK_SET) >= 0)
		Int21_Write((int)nHandle, pBuffer, 0);
	return -1;
}

// The commit call of DOS 3.3 on; before it, closing a duplicate of the
// handle writes the file's buffers and its directory entry.
int Host_Sync(intptr_t nHandle, const char *)
{
	int nError = Int21_Commit((int)nHandle), nCopy;

	if (nError != DOS_INVALID_FUNCTION)
		return nError == 0 ? 0 : -1;
	if ((nCopy = Int21_Duplicate((int)nHandle)) < 0)
		return -1;
	return Int21_Close(nCopy);
}

int Host_Close(intptr_t nHandle)
{
	Int21_Lock((int)nHandle, LOCK_OFFSET, 1, 1);  // fails when not had
	return Int21_Close((int)nHandle);
}
