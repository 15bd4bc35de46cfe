// copylog: copies a machine's start log whole into its own folder on a
// share that a central host reads.
//
//	copylog LOG SHARE HOST
//	copylog --help
//
// Writes SHARE/HOST/StartLog.txt, making the folder HOST when it is
// missing.  The copy goes to StartLog.tmp beside it, is synced to the
// disk and renamed over the old copy, so a reader finds the old copy or
// the new one, never part of one; a copy cut short leaves at most
// StartLog.tmp, which the next copy replaces.  When nothing is mounted at
// SHARE (the share is down, the machine off the network) it writes
// nothing there and exits 0: that is the share's failure, not the copy's.
// The log is only read.  Exit status: 0 when copied or when SHARE is not
// mounted, 1 otherwise, with a message.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "logline.h"

static const char TEMPORARY_NAME[] = "StartLog.tmp";  // never read as a log

static int Fail(const char *pszWhat)
{
	fprintf(stderr, "copylog: %s: %s\n", pszWhat, strerror(errno));
	return 1;
}

// 1 when a file system is mounted at pszPath, 0 when not, -1 on error.
static int Is_Mount_Point(const char *pszPath)
{
	struct statx Here;
	struct stat Path, Parent;
	char szParent[4096];

	if (statx(AT_FDCWD, pszPath, 0, STATX_BASIC_STATS, &Here) == 0 &&
	    (Here.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0)
		return (Here.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
	// Older kernels: a mount point is on another device than its parent.
	if (snprintf(szParent, sizeof szParent, "%s/..", pszPath) >= (int)sizeof szParent) {
		errno = ENAMETOOLONG;
		return -1;
	}
	if (stat(pszPath, &Path) != 0 || stat(szParent, &Parent) != 0)
		return -1;
	return Path.st_dev != Parent.st_dev || Path.st_ino == Parent.st_ino;
}

static int Write_All(int nFd, const char *pBytes, size_t nLength)
{
	while (nLength > 0) {
		ssize_t nWritten = write(nFd, pBytes, nLength);
		if (nWritten < 0 && errno == EINTR)
			continue;
		if (nWritten <= 0)
			return -1;
		pBytes += nWritten;
		nLength -= (size_t)nWritten;
	}
	return 0;
}

// Copies the open log into pszTemporary, synced; 0 or -1 with errno set.
static int Copy_Into(int nLog, const char *pszTemporary)
{
	char Buffer[65536];
	int nCopy = open(pszTemporary, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);

	if (nCopy < 0)
		return -1;
	// Readable by all, whatever the umask: a central reader need not be root.
	int nResult = fchmod(nCopy, 0644);
	for (;;) {
		if (nResult != 0)
			break;
		ssize_t nRead = read(nLog, Buffer, sizeof Buffer);
		if (nRead < 0 && errno == EINTR)
			continue;
		if (nRead <= 0) {
			nResult = nRead < 0 ? -1 : fsync(nCopy);
			break;
		}
		nResult = Write_All(nCopy, Buffer, (size_t)nRead);
	}
	int nError = errno;
	if (close(nCopy) != 0 && nResult == 0)
		return -1;
	errno = nError;
	return nResult;
}

static const char USAGE[] = "usage: copylog LOG SHARE HOST\n";

static const char HELP_TEXT[] =
    "\n"
    "Copies LOG whole to SHARE/HOST/%s, making the folder HOST when it\n"
    "is missing: to %s beside the old copy first, synced, then renamed\n"
    "over it.  When nothing is mounted at SHARE it writes nothing and exits 0.\n"
    "Exit status: 0 when copied or nothing is mounted, 1 otherwise.\n";

int main(int argc, char *argv[])
{
	char szFolder[4096], szCopy[4096], szTemporary[4096];

	if (argc == 2 && strcmp(argv[1], "--help") == 0) {
		fputs(USAGE, stdout);
		printf(HELP_TEXT, LOG_NAME, TEMPORARY_NAME);
		return fflush(stdout) == 0 && !ferror(stdout) ? 0 : 1;
	}
	if (argc != 4) {
		fputs(USAGE, stderr);
		return 1;
	}
	const char *pszLog = argv[1], *pszShare = argv[2], *pszHost = argv[3];
	// The host name is one folder's name, never a way out of the share.
	if (*pszHost == '\0' || strchr(pszHost, '/') != NULL || strcmp(pszHost, ".") == 0 || strcmp(pszHost, "..") == 0) {
		fprintf(stderr, "copylog: %s: not a host name\n", pszHost);
		return 1;
	}
	int nMounted = Is_Mount_Point(pszShare);
	if (nMounted < 0)
		return Fail(pszShare);
	if (nMounted == 0) {
		fprintf(stderr, "copylog: nothing is mounted at %s: nothing copied\n", pszShare);
		return 0;
	}
	if (snprintf(szFolder, sizeof szFolder, "%s/%s", pszShare, pszHost) >= (int)sizeof szFolder ||
	    snprintf(szCopy, sizeof szCopy, "%s/%s", szFolder, LOG_NAME) >= (int)sizeof szCopy ||
	    snprintf(szTemporary, sizeof szTemporary, "%s/%s", szFolder, TEMPORARY_NAME) >= (int)sizeof szTemporary) {
		errno = ENAMETOOLONG;
		return Fail(pszShare);
	}
	int nLog = open(pszLog, O_RDONLY | O_CLOEXEC);
	if (nLog < 0)
		return Fail(pszLog);
	if (mkdir(szFolder, 0755) != 0 && errno != EEXIST)
		return Fail(szFolder);
	if (Copy_Into(nLog, szTemporary) != 0)
		return Fail(szTemporary);
	close(nLog);
	if (rename(szTemporary, szCopy) != 0)
		return Fail(szCopy);
	// The rename itself to the disk, where the file system can sync a
	// folder; a share's client may not.
	int nFolder = open(szFolder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (nFolder >= 0) {
		fsync(nFolder);
		close(nFolder);
	}
	return 0;
}
