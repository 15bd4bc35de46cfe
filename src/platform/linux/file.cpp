// Byte-exact file access on Linux.
#include "../platform.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

static const int OPEN_FLAGS = O_RDWR | O_APPEND | O_CLOEXEC | O_NOCTTY;

static int Open_Retried(const char *pszName, int nFlags)
{
	int fd;

	while ((fd = open(pszName, nFlags, 0666)) < 0 && errno == EINTR)
		;
	return fd;
}

// Opens the file as it is, or creates it; *pnCreated tells which, so the
// new name can be made durable.
static int Open_Or_Create(const char *pszName, int *pnCreated)
{
	int nTries, fd = -1;

	for (nTries = 0; nTries < 3; nTries++) {
		if ((fd = Open_Retried(pszName, OPEN_FLAGS)) >= 0 || errno != ENOENT)
			break;
		if ((fd = Open_Retried(pszName, OPEN_FLAGS | O_CREAT | O_EXCL)) >= 0) {
			*pnCreated = 1;
			break;
		}
		if (errno != EEXIST)  // else another run made it just now
			break;
	}
	return fd;
}

int Host_Open(const char *pszName, intptr_t *pnHandle, int64_t *pnSize, int *pnCreated)
{
	struct stat st;
	int fd;

	*pnCreated = 0;
	if ((fd = Open_Or_Create(pszName, pnCreated)) < 0)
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
	// A FIFO would block the start or swallow the line: a log is a file.
	if (fstat(fd, &st) != 0 || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
		close(fd);
		return -1;
	}
	*pnHandle = fd;
	*pnSize = st.st_size;
	return 0;
}

// The length of the file as it is now.  lseek to the end has a network
// file system's client ask the server (fstat may give an SMB client's
// cached size, a second old, which misses what another machine just
// appended); it also moves no position that matters, since every read
// names its own and every write goes to the end.
static int64_t True_Size(int fd)
{
	return (int64_t)lseek(fd, 0, SEEK_END);
}

// Whether a failed lock means the file system has no locks, rather than
// a lock held elsewhere (EAGAIN, EACCES) or a failure that may pass
// (EINTR, or a network file system's EIO): those are tried again.
static int No_Locks(int nError)
{
	return nError == ENOLCK || nError == EINVAL || nError == EOPNOTSUPP || nError == ENOSYS || nError == EBADF;
}

// An open-file-description lock, which SMB and NFS carry to the server.
// Tried again and again rather than waited on, so that an uncontended
// run costs one call and the wait stays bounded; a file system that has
// no locks gives no lock at once.
int Host_Lock(intptr_t nHandle, int64_t *pnSize)
{
	struct timespec Pause = {0, 0};
	int nPause = LOCK_PAUSE_MS;
	struct flock Lock;
	int64_t nSize;
	int nWaited = 0, nLocked;

	memset(&Lock, 0, sizeof Lock);
	Lock.l_type = F_WRLCK;
	Lock.l_whence = SEEK_SET;
	Lock.l_start = (off_t)LOCK_OFFSET;
	Lock.l_len = 1;
	while ((nLocked = fcntl((int)nHandle, F_OFD_SETLK, &Lock)) != 0 && !No_Locks(errno) &&
	    nWaited < LOCK_WAIT_MS) {
		Pause.tv_nsec = (long)nPause * 1000 * 1000;
		nanosleep(&Pause, NULL);
		nWaited += nPause;
		nPause = Next_Pause(nPause);
	}
	if ((nSize = True_Size((int)nHandle)) < 0)
		return -1;
	*pnSize = nSize;
	return nLocked == 0 ? 0 : -1;
}

int Host_Read(intptr_t nHandle, int64_t nPos, void *pBuffer, int nCount)
{
	ssize_t nGot;

	do
		nGot = pread((int)nHandle, pBuffer, (size_t)nCount, (off_t)nPos);
	while (nGot < 0 && errno == EINTR);
	return (int)nGot;
}

// Whether the file lies on a network file system, where a reservation
// is not to be trusted: an SMB client fills reserved room with zeros that
// it writes to the server.
static int On_Network(int fd)
{
	struct statfs Fs;

	if (fstatfs(fd, &Fs) != 0)
		return 0;
	switch ((unsigned long)Fs.f_type) {
	case 0xFF534D42:  // CIFS
	case 0xFE534D42:  // SMB2 and later
	case 0x517B:      // SMB
	case 0x6969:      // NFS
		return 1;
	default:
		return 0;
	}
}

// Room for nCount bytes at nSize, the end of the file, or -1 when the file
// cannot take them whole: beyond the file-size limit, or not on the disk.
// Writing into reserved room cannot fall short, so an append-only file,
// which cannot be cut back, gets no part of a line either.  Not on a
// network file system: there the server keeps the line whole or not.
static int Reserve(int fd, int64_t nSize, int nCount)
{
	struct rlimit Limit;

	if (getrlimit(RLIMIT_FSIZE, &Limit) == 0 && Limit.rlim_cur != RLIM_INFINITY &&
	    (uint64_t)nSize + (uint64_t)nCount > (uint64_t)Limit.rlim_cur)
		return -1;
	if (On_Network(fd))
		return 0;
	while (fallocate(fd, FALLOC_FL_KEEP_SIZE, (off_t)nSize, (off_t)nCount) != 0) {
		if (errno == EINTR)
			continue;
		// Full, over quota, too large, failing: the write would fail too.
		// Anything else means the file system cannot reserve; go on.
		return errno == ENOSPC || errno == EDQUOT || errno == EFBIG || errno == EIO ? -1 : 0;
	}
	return 0;
}

// Removes the bytes a short write left at the end of the file, provided
// they are still its last bytes: what another run appended since stays.
static void Take_Back(int fd, const void *pWritten, ssize_t nWritten)
{
	char Tail[APPEND_MAX];
	int64_t nSize = True_Size(fd);

	if (nWritten > (ssize_t)sizeof Tail || nSize < nWritten)
		return;
	if (Host_Read(fd, nSize - nWritten, Tail, (int)nWritten) != nWritten ||
	    memcmp(Tail, pWritten, (size_t)nWritten) != 0)
		return;
	while (ftruncate(fd, nSize - nWritten) != 0 && errno == EINTR)
		;
}

int Host_Append(intptr_t nHandle, int64_t nSize, const void *pBuffer, int nCount)
{
	ssize_t nWritten;

	if (Reserve((int)nHandle, nSize, nCount) != 0)
		return -1;
	do
		nWritten = write((int)nHandle, pBuffer, (size_t)nCount);
	while (nWritten < 0 && errno == EINTR);
	if (nWritten == nCount)
		return nCount;
	if (nWritten > 0)
		Take_Back((int)nHandle, pBuffer, nWritten);
	return -1;
}

// 0 once synced; a file that cannot be synced at all, such as /dev/null,
// counts as synced.
static int Sync_Retried(int fd)
{
	while (fdatasync(fd) != 0) {
		if (errno == EINTR)
			continue;
		return errno == EINVAL || errno == ENOTSUP ? 0 : -1;
	}
	return 0;
}

// The folder holding a new file, so its name survives a power cut too.
static int Sync_Folder(const char *pszName)
{
	char Folder[4096];
	const char *pSlash = strrchr(pszName, '/');
	size_t nLength = pSlash == NULL ? 0 : (size_t)(pSlash - pszName) + 1;
	int fd, nSynced;

	if (nLength >= sizeof Folder)
		return -1;
	if (nLength == 0)
		strcpy(Folder, ".");
	else {
		memcpy(Folder, pszName, nLength);
		Folder[nLength] = '\0';
	}
	if ((fd = Open_Retried(Folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC)) < 0)
		return -1;
	nSynced = Sync_Retried(fd);
	close(fd);
	return nSynced;
}

int Host_Sync(intptr_t nHandle, const char *pszCreated)
{
	if (Sync_Retried((int)nHandle) != 0)
		return -1;
	return pszCreated != NULL ? Sync_Folder(pszCreated) : 0;
}

// Closing a file can report a failed write-back: it counts.  EINTR
// leaves the descriptor closed on Linux, so it is not retried.
int Host_Close(intptr_t nHandle)
{
	return close((int)nHandle) == 0 || errno == EINTR ? 0 : -1;
}
