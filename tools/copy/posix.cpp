// The copy's seam on Linux: everything on the share reached relative to
// a folder's descriptor, with O_NOFOLLOW, and changed through it.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "seam.h"

// errno as the seam says it.
static int Error(void)
{
	if (errno == ENOENT)
		return SEAM_MISSING;
	return errno == EEXIST ? SEAM_EXISTS : errno;
}

static int Held(struct Seam_Handle *pHandle, int nFd, const struct Seam_Handle *pIn, const char *pszName)
{
	pHandle->nHandle = nFd;
	if (pIn == NULL)
		snprintf(pHandle->szPath, sizeof pHandle->szPath, "%s", pszName);
	else if (Seam_Path(pIn, pszName, pHandle->szPath, sizeof pHandle->szPath) != 0)
		return SEAM_TOO_LONG;
	return 0;
}

int Seam_Path(const struct Seam_Handle *pIn, const char *pszName, char *pszPath, size_t nRoom)
{
	size_t nIn = strlen(pIn->szPath), nName = strlen(pszName);

	if (nIn + 1 + nName >= nRoom)
		return SEAM_TOO_LONG;
	memmove(pszPath, pIn->szPath, nIn);
	pszPath[nIn] = '/';
	memcpy(pszPath + nIn + 1, pszName, nName + 1);
	return 0;
}

int Seam_Open_Share(const char *pszShare, struct Seam_Handle *pShare)
{
	struct stat Share, Root;

	pShare->nHandle = SEAM_CLOSED;
	if (strlen(pszShare) >= sizeof pShare->szPath)
		return SEAM_TOO_LONG;
	int nShare = open(pszShare, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (nShare < 0)
		return errno == ENOENT ? SEAM_NOT_MOUNTED : errno;
	Held(pShare, nShare, NULL, pszShare);
	if (fstat(nShare, &Share) != 0 || stat("/", &Root) != 0) {
		int nError = errno;
		Seam_Close(pShare);
		return nError;
	}
	if (Share.st_dev == Root.st_dev) {
		Seam_Close(pShare);
		return SEAM_NOT_MOUNTED;
	}
	return 0;
}

int Seam_Open_Folder(struct Seam_Handle *pIn, const char *pszName, int bMake, struct Seam_Handle *pFolder)
{
	pFolder->nHandle = SEAM_CLOSED;
	int nFolder = openat((int)pIn->nHandle, pszName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
	if (nFolder < 0 && errno == ENOENT && bMake) {
		if (mkdirat((int)pIn->nHandle, pszName, 0755) != 0 && errno != EEXIST)
			return Error();
		nFolder = openat((int)pIn->nHandle, pszName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
		if (nFolder >= 0 && fchmod(nFolder, 0755) != 0) {  // whatever the umask
			int nError = errno;
			close(nFolder);
			return nError;
		}
	}
	if (nFolder < 0)
		return errno == ELOOP || errno == ENOTDIR ? SEAM_NOT_FOLDER : Error();
	if (Held(pFolder, nFolder, pIn, pszName) != 0) {
		Seam_Close(pFolder);
		return SEAM_TOO_LONG;
	}
	return 0;
}

// A regular file's descriptor held, its size; else closed.
static int Regular(struct Seam_Handle *pFile, unsigned long long *pnSize)
{
	struct stat Status;

	if (fstat((int)pFile->nHandle, &Status) != 0) {
		int nError = errno;
		Seam_Close(pFile);
		return nError;
	}
	if (!S_ISREG(Status.st_mode)) {
		Seam_Close(pFile);
		return SEAM_NOT_REGULAR;
	}
	*pnSize = (unsigned long long)Status.st_size;
	return 0;
}

int Seam_Open_Log(const char *pszPath, struct Seam_Handle *pLog, unsigned long long *pnSize)
{
	pLog->nHandle = SEAM_CLOSED;
	if (strlen(pszPath) >= sizeof pLog->szPath)
		return SEAM_TOO_LONG;
	// A FIFO or a device is no log: opened without waiting, then looked at.
	int nLog = open(pszPath, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
	if (nLog < 0)
		return Error();
	Held(pLog, nLog, NULL, pszPath);
	return Regular(pLog, pnSize);
}

int Seam_Open_File(struct Seam_Handle *pIn, const char *pszName, struct Seam_Handle *pFile, unsigned long long *pnSize)
{
	pFile->nHandle = SEAM_CLOSED;
	int nFile = openat((int)pIn->nHandle, pszName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
	if (nFile < 0)
		return errno == ELOOP ? SEAM_NOT_REGULAR : Error();
	if (Held(pFile, nFile, pIn, pszName) != 0) {
		Seam_Close(pFile);
		return SEAM_TOO_LONG;
	}
	return Regular(pFile, pnSize);
}

int Seam_Make_File(struct Seam_Handle *pIn, const char *pszName, struct Seam_Handle *pFile)
{
	pFile->nHandle = SEAM_CLOSED;
	int nFile = openat((int)pIn->nHandle, pszName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
	if (nFile < 0)
		return Error();
	int nHeld = Held(pFile, nFile, pIn, pszName);
	// Readable by all whatever the umask: a central reader need not be root.
	if (nHeld != 0 || fchmod(nFile, 0644) != 0) {
		int nError = nHeld != 0 ? nHeld : errno;
		Seam_Close(pFile);
		unlinkat((int)pIn->nHandle, pszName, 0);
		return nError;
	}
	return 0;
}

int Seam_Read(struct Seam_Handle *pFile, unsigned long long nOffset, char *pBuffer, size_t nWant, size_t *pnRead)
{
	ssize_t nRead;

	while ((nRead = pread((int)pFile->nHandle, pBuffer, nWant, (off_t)nOffset)) < 0 && errno == EINTR)
		;
	*pnRead = nRead > 0 ? (size_t)nRead : 0;
	return nRead < 0 ? errno : 0;
}

int Seam_Write(struct Seam_Handle *pFile, const char *pBytes, size_t nLength)
{
	while (nLength > 0) {
		ssize_t nWritten = write((int)pFile->nHandle, pBytes, nLength);
		if (nWritten < 0 && errno == EINTR)
			continue;
		if (nWritten < 0)
			return errno;
		if (nWritten == 0)
			return ENOSPC;
		pBytes += nWritten;
		nLength -= (size_t)nWritten;
	}
	return 0;
}

int Seam_Flush(struct Seam_Handle *pHandle)
{
	struct stat Status;

	if (fsync((int)pHandle->nHandle) == 0)
		return 0;
	// A folder's sync is the file system's to give.
	int nError = errno;
	return fstat((int)pHandle->nHandle, &Status) == 0 && S_ISDIR(Status.st_mode) ? 0 : nError;
}

int Seam_List(struct Seam_Handle *pFolder, int (*Each)(void *pContext, const char *pszName), void *pContext)
{
	int nList = openat((int)pFolder->nHandle, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (nList < 0)
		return errno;
	DIR *Dir = fdopendir(nList);
	if (Dir == NULL) {
		int nError = errno;
		close(nList);
		return nError;
	}
	int nAnswer = 0;
	struct dirent *Entry;
	errno = 0;
	while (nAnswer == 0 && (Entry = readdir(Dir)) != NULL) {
		if (strcmp(Entry->d_name, ".") != 0 && strcmp(Entry->d_name, "..") != 0)
			nAnswer = Each(pContext, Entry->d_name);
		errno = 0;
	}
	if (nAnswer == 0 && errno != 0)
		nAnswer = errno;
	closedir(Dir);
	return nAnswer;
}

int Seam_Look(struct Seam_Handle *pIn, const char *pszName, int *pnKind, long long *pnWritten)
{
	struct stat Status;

	if (fstatat((int)pIn->nHandle, pszName, &Status, AT_SYMLINK_NOFOLLOW) != 0)
		return Error();
	if (S_ISREG(Status.st_mode))
		*pnKind = SEAM_FILE;
	else if (S_ISDIR(Status.st_mode))
		*pnKind = SEAM_FOLDER;
	else
		*pnKind = S_ISLNK(Status.st_mode) ? SEAM_LINK : SEAM_OTHER;
	*pnWritten = (long long)Status.st_mtime;
	return 0;
}

int Seam_Time(struct Seam_Handle *pFile, long long *pnWritten)
{
	struct stat Status;

	if (fstat((int)pFile->nHandle, &Status) != 0)
		return errno;
	*pnWritten = (long long)Status.st_mtime;
	return 0;
}

int Seam_Rename(struct Seam_Handle *pFrom, const char *pszFrom, struct Seam_Handle *pTo, const char *pszTo)
{
	for (int nTry = 0;; nTry++) {
		if (renameat((int)pFrom->nHandle, pszFrom, (int)pTo->nHandle, pszTo) == 0)
			return 0;
		if (errno == ENOENT || nTry == 20)
			return Error();
		struct timespec Pause = {0, 50 * 1000 * 1000};
		nanosleep(&Pause, NULL);
	}
}

int Seam_Remove(struct Seam_Handle *pIn, const char *pszName)
{
	return unlinkat((int)pIn->nHandle, pszName, 0) == 0 ? 0 : Error();
}

int Seam_Close(struct Seam_Handle *pHandle)
{
	if (pHandle->nHandle == SEAM_CLOSED)
		return 0;
	int nClosed = close((int)pHandle->nHandle);
	pHandle->nHandle = SEAM_CLOSED;
	return nClosed == 0 || errno == EINTR ? 0 : errno;
}

void Seam_Random(unsigned char *pBytes, size_t nCount, int nTry)
{
	if (getrandom(pBytes, nCount, GRND_INSECURE) == (ssize_t)nCount ||
	    getrandom(pBytes, nCount, GRND_NONBLOCK) == (ssize_t)nCount)
		return;
	struct timespec Now;
	clock_gettime(CLOCK_REALTIME, &Now);
	unsigned long long nMix = (unsigned long long)Now.tv_nsec * 2654435761u ^ (unsigned long long)Now.tv_sec << 20 ^
	    (unsigned long long)getpid() << 40 ^ (unsigned long long)nTry;
	for (size_t i = 0; i < nCount; i++, nMix >>= 8)
		pBytes[i] = (unsigned char)nMix;
}

void Seam_Error_Text(int nError, char *pszText, size_t nRoom)
{
	snprintf(pszText, nRoom, "%s", strerror(nError));
}

int Seam_Is_Stale(int nError)
{
	return nError == ESTALE;
}
