// Byte-exact file access on POSIX hosts.
#include "platform.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

int Host_Open(const char *pszName, intptr_t *pnHandle, int64_t *pnSize)
{
	struct stat st;
	int fd = open(pszName, O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);

	if (fd < 0)
		return -1;
	// Started with a standard stream closed, the log would take its
	// number, and messages or a child's output would land in the log.
	if (fd <= STDERR_FILENO) {
		int nMoved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
		close(fd);
		if (nMoved < 0)
			return -1;
		fd = nMoved;
	}
	if (fstat(fd, &st) != 0) {
		close(fd);
		return -1;
	}
	*pnHandle = fd;
	*pnSize = st.st_size;
	return 0;
}

int Host_Read(intptr_t nHandle, int64_t nPos, void *pBuffer, int nCount)
{
	ssize_t nGot;

	do
		nGot = pread((int)nHandle, pBuffer, (size_t)nCount, (off_t)nPos);
	while (nGot < 0 && errno == EINTR);
	return (int)nGot;
}

// Removes the bytes a short write left at the end of the file, provided
// they are still its last bytes: what another run appended since stays.
static void Take_Back(int fd, const void *pWritten, ssize_t nWritten)
{
	char Tail[sizeof(((Dos_File *)0)->Pending)];
	struct stat st;

	if (nWritten > (ssize_t)sizeof Tail || fstat(fd, &st) != 0 || st.st_size < nWritten)
		return;
	if (pread(fd, Tail, (size_t)nWritten, st.st_size - nWritten) != nWritten ||
	    memcmp(Tail, pWritten, (size_t)nWritten) != 0)
		return;
	while (ftruncate(fd, st.st_size - nWritten) != 0 && errno == EINTR)
		;
}

// All or nothing: a write the file cannot take whole, at a file-size limit
// or on a full disk, leaves no part of a line behind.
int Host_Append(intptr_t nHandle, const void *pBuffer, int nCount)
{
	static int nQuiet;
	ssize_t nWritten;

	// At the file-size limit the write fails with EFBIG, but SIGXFSZ
	// would end the run before it could say so.
	if (!nQuiet) {
		signal(SIGXFSZ, SIG_IGN);
		nQuiet = 1;
	}
	do
		nWritten = write((int)nHandle, pBuffer, (size_t)nCount);
	while (nWritten < 0 && errno == EINTR);
	if (nWritten == nCount)
		return nCount;
	if (nWritten > 0)
		Take_Back((int)nHandle, pBuffer, nWritten);
	return -1;
}

int Host_Close(intptr_t nHandle)
{
	return close((int)nHandle);
}
