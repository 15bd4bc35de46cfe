// copylog: copies a machine's start log whole into its own folder on a
// share that a central host reads.
//
//	copylog LOG SHARE HOST
//	copylog --help
//
// Writes SHARE/HOST/StartLog.txt, making the folder HOST when it is
// missing.  Every machine of a fleet can write the share, so nothing there
// is trusted: the folder HOST is opened without following a link and all
// else is done relative to it; the copy goes to a temporary file of its
// own, made new (never an existing file, link or FIFO), is synced and
// renamed over the old copy, so a reader finds the old copy or the new
// one, never part of one.  It copies a regular file only, as long as it
// was when opened; a log that shrinks meanwhile fails.  A longer copy
// that begins with this log is a newer copy of it, and stays.  On any
// failure the temporary file is removed; those of copies killed before
// their rename are removed by the next copy once a minute old.
//
// When nothing is mounted at SHARE (it is missing, or on the root's file
// system: the share is down, the machine off the network) it writes
// nothing there and exits 0: that is the share's failure, not the copy's.
// The log is only read.  Exit status: 0 when copied, when a newer copy
// stays, or when nothing is mounted; 1 otherwise, with a message.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "logline.h"

// The temporary names, none of them the log's in any case: the fixed one
// of older copies, and this one's own, StartLog-XXXXXXXXXXXX.tmp.
static const char OLD_TEMPORARY[] = "StartLog.tmp";
static const char TEMPORARY_PREFIX[] = "StartLog-";
static const char TEMPORARY_SUFFIX[] = ".tmp";
static const int STALE_SECONDS = 60;  // a temporary file older is a dead copy's

static int nFolder = -1;      // the machine's folder on the share
static char szTemporary[64];  // this copy's file in it, "" when none

static const char USAGE[] = "usage: copylog LOG SHARE HOST\n";

static const char HELP_TEXT[] =
    "\n"
    "Copies LOG whole to SHARE/HOST/%s, making the folder HOST when it\n"
    "is missing: to a temporary file %s*%s beside the old copy first,\n"
    "synced, then renamed over it.  When nothing is mounted at SHARE it writes\n"
    "nothing and exits 0.\n"
    "Exit status: 0 when copied or nothing is mounted, 1 otherwise.\n";

// Removes this copy's temporary file, if any; keeps errno.
static void Remove_Temporary(void)
{
	int nError = errno;

	if (szTemporary[0] != '\0')
		unlinkat(nFolder, szTemporary, 0);
	szTemporary[0] = '\0';
	errno = nError;
}

static int Fail(const char *pszWhat)
{
	Remove_Temporary();
	fprintf(stderr, "copylog: %s: %s\n", pszWhat, strerror(errno));
	return 1;
}

static int Refuse(const char *pszWhat, const char *pszWhy)
{
	Remove_Temporary();
	fprintf(stderr, "copylog: %s: %s\n", pszWhat, pszWhy);
	return 1;
}

// The host name as it may be printed: control characters as \xNN.
static const char *Printable(const char *pszName, char *pszOut, size_t nRoom)
{
	size_t nOut = 0;

	for (; *pszName != '\0' && nOut + 5 < nRoom; pszName++) {
		unsigned char c = (unsigned char)*pszName;
		if (c < 0x20 || c == 0x7F)
			nOut += (size_t)snprintf(pszOut + nOut, nRoom - nOut, "\\x%02X", c);
		else
			pszOut[nOut++] = (char)c;
	}
	pszOut[nOut] = '\0';
	return pszOut;
}

// A host name is one folder's name: never a way out of the share, and
// nothing a terminal or a log would take for something else.
static int Is_Host_Name(const char *pszHost)
{
	if (*pszHost == '\0' || strcmp(pszHost, ".") == 0 || strcmp(pszHost, "..") == 0)
		return 0;
	for (const char *p = pszHost; *p != '\0'; p++)
		if (*p == '/' || (unsigned char)*p < 0x20 || *p == 0x7F)
			return 0;
	return 1;
}

static int Is_Temporary(const char *pszName)
{
	size_t nLength = strlen(pszName), nPrefix = sizeof TEMPORARY_PREFIX - 1, nSuffix = sizeof TEMPORARY_SUFFIX - 1;

	return strcmp(pszName, OLD_TEMPORARY) == 0 ||
	    (nLength > nPrefix + nSuffix && strncmp(pszName, TEMPORARY_PREFIX, nPrefix) == 0 &&
		strcmp(pszName + nLength - nSuffix, TEMPORARY_SUFFIX) == 0);
}

// Bytes that make a name no other copy makes.  Never waits for the
// kernel's entropy, which early in a boot may not be there yet: the name
// need not be secret (it is made with O_EXCL), only unlikely to be taken.
static void Fill_Random(unsigned char *pBytes, size_t nCount, int nTry)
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

// Makes this copy's temporary file, a name no file had; its descriptor,
// open for reading and writing, or -1.
static int Make_Temporary(void)
{
	for (int nTry = 0; nTry < 16; nTry++) {
		unsigned char Random[6];
		Fill_Random(Random, sizeof Random, nTry);
		snprintf(szTemporary, sizeof szTemporary, "%s%02x%02x%02x%02x%02x%02x%s", TEMPORARY_PREFIX, Random[0],
		    Random[1], Random[2], Random[3], Random[4], Random[5], TEMPORARY_SUFFIX);
		int nCopy = openat(nFolder, szTemporary, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
		if (nCopy >= 0)
			return nCopy;
		szTemporary[0] = '\0';
		if (errno != EEXIST)
			return -1;
	}
	return -1;
}

// Removes the temporary files of copies that died before their rename:
// those older than a minute by the share's clock, nNow.
static void Remove_Stale(time_t nNow)
{
	int nList = openat(nFolder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	DIR *Dir = nList >= 0 ? fdopendir(nList) : NULL;
	struct dirent *Entry;
	struct stat Status;

	if (Dir == NULL) {
		if (nList >= 0)
			close(nList);
		return;
	}
	while ((Entry = readdir(Dir)) != NULL)
		if (Is_Temporary(Entry->d_name) && strcmp(Entry->d_name, szTemporary) != 0 &&
		    fstatat(nFolder, Entry->d_name, &Status, AT_SYMLINK_NOFOLLOW) == 0 &&
		    !S_ISDIR(Status.st_mode) && Status.st_mtime < nNow - STALE_SECONDS)
			unlinkat(nFolder, Entry->d_name, 0);
	closedir(Dir);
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

// Reads up to nLength bytes at nOffset; the count, 0 at the end, -1.
static ssize_t Read_At(int nFd, char *pBuffer, size_t nLength, off_t nOffset)
{
	ssize_t nRead;

	while ((nRead = pread(nFd, pBuffer, nLength, nOffset)) < 0 && errno == EINTR)
		;
	return nRead;
}

// Copies the first nSize bytes of the log into the copy, synced, readable
// by all whatever the umask (a central reader need not be root).  0; 1
// when the log ended sooner: it shrank; -1 when the copy could not be
// written, -2 when the log could not be read, with errno set.
static int Copy_Into(int nLog, int nCopy, off_t nSize)
{
	static char Buffer[65536];
	off_t nDone = 0;

	while (nDone < nSize) {
		size_t nWant = nSize - nDone < (off_t)sizeof Buffer ? (size_t)(nSize - nDone) : sizeof Buffer;
		ssize_t nRead = Read_At(nLog, Buffer, nWant, nDone);
		if (nRead < 0)
			return -2;
		if (nRead == 0)
			return 1;
		if (Write_All(nCopy, Buffer, (size_t)nRead) != 0)
			return -1;
		nDone += nRead;
	}
	return fchmod(nCopy, 0644) != 0 || fsync(nCopy) != 0 ? -1 : 0;
}

// Whether the copy in the folder is longer than this one and begins with
// its nSize bytes: a newer copy of the same log, which stays.
static int Is_Newer_Copy(int nCopy, off_t nSize)
{
	static char Old[65536], New[65536];
	int nOld = openat(nFolder, LOG_NAME, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
	struct stat Status;
	int nNewer = 0;

	if (nOld < 0)
		return 0;
	if (fstat(nOld, &Status) == 0 && S_ISREG(Status.st_mode) && Status.st_size > nSize) {
		nNewer = 1;
		for (off_t nAt = 0; nNewer && nAt < nSize;) {
			size_t nWant = nSize - nAt < (off_t)sizeof Old ? (size_t)(nSize - nAt) : sizeof Old;
			ssize_t nA = Read_At(nOld, Old, nWant, nAt), nB = Read_At(nCopy, New, nWant, nAt);
			nNewer = nA == (ssize_t)nWant && nB == (ssize_t)nWant && memcmp(Old, New, nWant) == 0;
			nAt += (off_t)nWant;
		}
	}
	close(nOld);
	return nNewer;
}

// The temporary file renamed over the copy.  A share's server may refuse
// it for a moment while another client has the old copy open (SMB): tried
// again for a second.  Gone, it was a dead copy's to the next one.
static int Rename_Over(void)
{
	for (int nTry = 0;; nTry++) {
		if (renameat(nFolder, szTemporary, nFolder, LOG_NAME) == 0)
			return 0;
		if (errno == ENOENT || nTry == 20)
			return -1;
		struct timespec Pause = {0, 50 * 1000 * 1000};
		nanosleep(&Pause, NULL);
	}
}

int main(int argc, char *argv[])
{
	char szName[256], szWhere[4096 + 256];
	struct stat Share, Root, Log, Copy;

	if (argc == 2 && strcmp(argv[1], "--help") == 0) {
		fputs(USAGE, stdout);
		printf(HELP_TEXT, LOG_NAME, TEMPORARY_PREFIX, TEMPORARY_SUFFIX);
		return fflush(stdout) == 0 && !ferror(stdout) ? 0 : 1;
	}
	if (argc != 4) {
		fputs(USAGE, stderr);
		return 1;
	}
	const char *pszLog = argv[1], *pszShare = argv[2], *pszHost = argv[3];
	if (!Is_Host_Name(pszHost))
		return Refuse(Printable(pszHost, szName, sizeof szName), "not a host name");

	// Never made here: a share that is not there is not mounted.
	int nShare = open(pszShare, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (nShare < 0 && errno != ENOENT)
		return Fail(pszShare);
	if (nShare >= 0 && (fstat(nShare, &Share) != 0 || stat("/", &Root) != 0))
		return Fail(pszShare);
	if (nShare < 0 || Share.st_dev == Root.st_dev) {
		fprintf(stderr, "copylog: nothing is mounted at %s: nothing copied\n", pszShare);
		return 0;
	}

	// A FIFO or a device is no log: opened without waiting, then looked at.
	int nLog = open(pszLog, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
	if (nLog < 0 || fstat(nLog, &Log) != 0)
		return Fail(pszLog);
	if (!S_ISREG(Log.st_mode))
		return Refuse(pszLog, "not a regular file");

	snprintf(szWhere, sizeof szWhere, "%s/%s", pszShare, pszHost);
	nFolder = openat(nShare, pszHost, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
	if (nFolder < 0 && errno == ENOENT) {
		if (mkdirat(nShare, pszHost, 0755) != 0 && errno != EEXIST)
			return Fail(szWhere);
		nFolder = openat(nShare, pszHost, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
		if (nFolder >= 0 && fchmod(nFolder, 0755) != 0)  // whatever the umask
			return Fail(szWhere);
	}
	if (nFolder < 0 && (errno == ELOOP || errno == ENOTDIR))
		return Refuse(szWhere, "not a folder (a symbolic link?): nothing copied");
	if (nFolder < 0)
		return Fail(szWhere);

	int nCopy = Make_Temporary();
	if (nCopy < 0 || fstat(nCopy, &Copy) != 0)
		return Fail(szWhere);
	Remove_Stale(Copy.st_mtime);
	snprintf(szWhere, sizeof szWhere, "%s/%s/%s", pszShare, pszHost, szTemporary);
	int nCopied = Copy_Into(nLog, nCopy, Log.st_size);
	if (nCopied < 0)
		return Fail(nCopied == -1 ? szWhere : pszLog);
	if (nCopied > 0)
		return Refuse(pszLog, "shrank while it was copied: the old copy stays");
	close(nLog);

	// The narrow race between this look and the rename is accepted.
	snprintf(szWhere, sizeof szWhere, "%s/%s/%s", pszShare, pszHost, LOG_NAME);
	if (Is_Newer_Copy(nCopy, Log.st_size)) {
		close(nCopy);
		Remove_Temporary();
		fprintf(stderr, "copylog: %s is longer and begins with this log: it stays\n", szWhere);
		return 0;
	}
	if (close(nCopy) != 0)
		return Fail(szWhere);
	if (Rename_Over() != 0)
		return Fail(szWhere);
	szTemporary[0] = '\0';
	// The rename itself to the disk, where the file system can sync a
	// folder; a share's client may not.
	fsync(nFolder);
	return 0;
}
