// Byte-exact file access on POSIX hosts.
#include "platform.h"

#include <errno.h>
#include <fcntl.h>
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

int Host_Append(intptr_t nHandle, const void *pBuffer, int nCount)
{
	ssize_t nWritten;

	do
		nWritten = write((int)nHandle, pBuffer, (size_t)nCount);
	while (nWritten < 0 && errno == EINTR);
	return (int)nWritten;
}

int Host_Close(intptr_t nHandle)
{
	return close((int)nHandle);
}
