// publishmetrics: puts the metrics that startlog wrote for a fleet where
// node exporter's textfile collector reads them.
//
//	publishmetrics USER METRICS TARGET
//	publishmetrics --help
//
// Run as root after the report: METRICS is the file that USER's run of
// startlog wrote (/var/lib/tarvel/report/INSTANCE.prom), TARGET node
// exporter's file for it (/var/lib/prometheus/node-exporter/tarvel-
// INSTANCE.prom).  USER owns METRICS and its folder, so nothing there is
// trusted, and root opens nothing there: a child that has become USER, with
// USER's rights alone, opens METRICS without following a link or waiting
// (a regular file only, with one link, USER's own, 64 MiB at most) and
// streams it here through a pipe, its modification time first.  Root opens
// only TARGET's folder: the stream goes to a temporary file of its own
// there, made new, given mode 0644 and METRICS's modification time (node
// exporter reports it, and the stale alert reads it), synced and renamed
// over TARGET, so node exporter finds the old metrics or the new ones, whole,
// and never the bytes of a file that USER could not read.  Whatever stood at
// TARGET, the link of an older install included, is replaced by the file.
// On any failure nothing is published: TARGET stays as it was, and the
// temporary file is removed; those of runs killed before their rename are
// removed by the next run once a minute old.
//
// When TARGET's folder is missing (node exporter is not installed) it does
// nothing and exits 0.  Exit status: 0 when published or when there is
// nowhere to publish; 1 otherwise, with a message.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static const long long MOST_BYTES = 64 * 1024 * 1024;  // far beyond any fleet's metrics
static const char MOST_TEXT[] = "64 MiB";
static const unsigned READ_SECONDS = 60;  // the child's time to read METRICS
static const int STALE_SECONDS = 60;      // a temporary file older is a dead run's

// The temporary names in TARGET's folder, .tarvel-XXXXXXXXXXXX.tmp: never
// a .prom file, which the collector would read.
static const char TEMPORARY_PREFIX[] = ".tarvel-";
static const char TEMPORARY_SUFFIX[] = ".tmp";

// What the child sends before the bytes: METRICS's modification time.
struct Stamp {
	long long nSeconds;
	long long nNanoseconds;
};

static int nFolder = -1;      // TARGET's folder
static char szTemporary[64];  // this run's file in it, "" when none

static const char USAGE[] = "usage: publishmetrics USER METRICS TARGET\n";

static const char HELP_TEXT[] =
    "\n"
    "Publishes METRICS, read as USER, at TARGET: a regular file of USER's own\n"
    "with one link, %s at most, no link followed; written to a temporary\n"
    "file %s*%s beside TARGET, given METRICS's modification time, then\n"
    "renamed over TARGET.  When TARGET's folder is missing it does nothing.\n"
    "Exit status: 0 when published or there is nowhere to publish, 1 otherwise.\n";

// Removes this run's temporary file, if any; keeps errno.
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
	fprintf(stderr, "publishmetrics: %s: %s: nothing published\n", pszWhat, strerror(errno));
	return 1;
}

static int Refuse(const char *pszWhat, const char *pszWhy)
{
	Remove_Temporary();
	fprintf(stderr, "publishmetrics: %s: %s: nothing published\n", pszWhat, pszWhy);
	return 1;
}

// Splits pszPath into its folder, copied into pszFolder, and its last
// name; that name, or NULL when there is none ("", ".", "..", a trailing
// slash) or the folder does not fit.
static const char *Split_Path(const char *pszPath, char *pszFolder, size_t nRoom)
{
	const char *pszSlash = strrchr(pszPath, '/');
	const char *pszName = pszSlash != NULL ? pszSlash + 1 : pszPath;
	size_t nLength = pszSlash == NULL || pszSlash == pszPath ? 1 : (size_t)(pszSlash - pszPath);

	if (*pszName == '\0' || strcmp(pszName, ".") == 0 || strcmp(pszName, "..") == 0 || nLength >= nRoom)
		return NULL;
	memcpy(pszFolder, pszSlash == NULL ? "." : pszPath, nLength);
	pszFolder[nLength] = '\0';
	return pszName;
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

// Reads up to nLength bytes, short only at the end; the count, or -1.
static ssize_t Read_Full(int nFd, char *pBuffer, size_t nLength)
{
	size_t nDone = 0;

	while (nDone < nLength) {
		ssize_t nRead = read(nFd, pBuffer + nDone, nLength - nDone);
		if (nRead < 0 && errno == EINTR)
			continue;
		if (nRead < 0)
			return -1;
		if (nRead == 0)
			break;
		nDone += (size_t)nRead;
	}
	return (ssize_t)nDone;
}

// The child: becomes USER for good, then sends METRICS's time and bytes
// into nPipe.  Its exit status: 0 when all was sent, 1 with a message.
static int Read_As_User(const char *pszUser, uid_t nUid, gid_t nGid, const char *pszMetrics, int nPipe)
{
	static char Buffer[65536];
	char szWhy[128];
	struct stat Status;

	// A read that hangs (a file system that never answers) ends the child,
	// and so the stream, with it.
	sigset_t Alarm;
	sigemptyset(&Alarm);
	sigaddset(&Alarm, SIGALRM);
	signal(SIGALRM, SIG_DFL);
	sigprocmask(SIG_UNBLOCK, &Alarm, NULL);
	alarm(READ_SECONDS);
	if (setgroups(0, NULL) != 0 || setgid(nGid) != 0 || setuid(nUid) != 0) {
		snprintf(szWhy, sizeof szWhy, "becoming %s", pszUser);
		return Fail(szWhy);
	}
	if (setuid(0) == 0 || getuid() != nUid || geteuid() != nUid || getgid() != nGid || getegid() != nGid)
		return Refuse(pszUser, "its rights alone could not be taken");

	// A link is never followed, a FIFO never waited for: opened, then
	// looked at.
	int nMetrics = open(pszMetrics, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
	if (nMetrics < 0 && errno == ELOOP)
		return Refuse(pszMetrics, "a symbolic link");
	if (nMetrics < 0 || fstat(nMetrics, &Status) != 0)
		return Fail(pszMetrics);
	if (!S_ISREG(Status.st_mode))
		return Refuse(pszMetrics, "not a regular file");
	// Another name of the same file may be anyone's file: one name only,
	// and the file USER's own.
	if (Status.st_nlink != 1) {
		snprintf(szWhy, sizeof szWhy, "a file of %lu names", (unsigned long)Status.st_nlink);
		return Refuse(pszMetrics, szWhy);
	}
	if (Status.st_uid != nUid) {
		snprintf(szWhy, sizeof szWhy, "not %s's own file", pszUser);
		return Refuse(pszMetrics, szWhy);
	}
	if (Status.st_size > MOST_BYTES) {
		snprintf(szWhy, sizeof szWhy, "longer than %s", MOST_TEXT);
		return Refuse(pszMetrics, szWhy);
	}

	struct Stamp Time = {(long long)Status.st_mtim.tv_sec, (long long)Status.st_mtim.tv_nsec};
	if (Write_All(nPipe, (const char *)&Time, sizeof Time) != 0)
		return Fail(pszMetrics);
	long long nTotal = 0;
	for (;;) {
		ssize_t nRead = Read_Full(nMetrics, Buffer, sizeof Buffer);
		if (nRead < 0)
			return Fail(pszMetrics);
		if (nRead == 0)
			break;
		nTotal += nRead;
		if (nTotal > MOST_BYTES) {
			snprintf(szWhy, sizeof szWhy, "grew longer than %s", MOST_TEXT);
			return Refuse(pszMetrics, szWhy);
		}
		if (Write_All(nPipe, Buffer, (size_t)nRead) != 0)
			return Fail(pszMetrics);
	}
	return 0;
}

// Waits for the child; 0 when it sent everything.  Its own failures it
// has told; a death by a signal is told here.
static int Wait_Reader(pid_t nReader, const char *pszMetrics)
{
	int nStatus;

	while (waitpid(nReader, &nStatus, 0) < 0)
		if (errno != EINTR)
			return Fail(pszMetrics);
	if (WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0)
		return 0;
	if (WIFEXITED(nStatus)) {
		Remove_Temporary();
		return 1;
	}
	if (WTERMSIG(nStatus) == SIGALRM)
		return Refuse(pszMetrics, "not read within a minute");
	return Refuse(pszMetrics, "its reading ended by a signal");
}

// Ends the child when this side gives up; keeps errno.
static void Stop_Reader(pid_t nReader)
{
	int nError = errno, nStatus;

	kill(nReader, SIGKILL);
	while (waitpid(nReader, &nStatus, 0) < 0 && errno == EINTR)
		;
	errno = nError;
}

// Bytes that make a name no other run makes.  The name need not be secret
// (it is made with O_EXCL), only unlikely to be taken.
static void Fill_Random(unsigned char *pBytes, size_t nCount, int nTry)
{
	if (getrandom(pBytes, nCount, GRND_NONBLOCK) == (ssize_t)nCount)
		return;
	struct timespec Now;
	clock_gettime(CLOCK_REALTIME, &Now);
	unsigned long long nMix = (unsigned long long)Now.tv_nsec * 2654435761u ^ (unsigned long long)Now.tv_sec << 20 ^
	    (unsigned long long)getpid() << 40 ^ (unsigned long long)nTry;
	for (size_t i = 0; i < nCount; i++, nMix >>= 8)
		pBytes[i] = (unsigned char)nMix;
}

// Makes this run's temporary file, a name no file had; its descriptor,
// open for writing, or -1.
static int Make_Temporary(void)
{
	for (int nTry = 0; nTry < 16; nTry++) {
		unsigned char Random[6];
		Fill_Random(Random, sizeof Random, nTry);
		snprintf(szTemporary, sizeof szTemporary, "%s%02x%02x%02x%02x%02x%02x%s", TEMPORARY_PREFIX, Random[0],
		    Random[1], Random[2], Random[3], Random[4], Random[5], TEMPORARY_SUFFIX);
		int nCopy = openat(nFolder, szTemporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
		if (nCopy >= 0)
			return nCopy;
		szTemporary[0] = '\0';
		if (errno != EEXIST)
			return -1;
	}
	return -1;
}

static int Is_Temporary(const char *pszName)
{
	size_t nLength = strlen(pszName), nPrefix = sizeof TEMPORARY_PREFIX - 1, nSuffix = sizeof TEMPORARY_SUFFIX - 1;

	return nLength > nPrefix + nSuffix && strncmp(pszName, TEMPORARY_PREFIX, nPrefix) == 0 &&
	    strcmp(pszName + nLength - nSuffix, TEMPORARY_SUFFIX) == 0;
}

// Removes the temporary files of runs that died before their rename:
// regular files older than a minute by the folder's clock, nNow.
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
		    S_ISREG(Status.st_mode) && Status.st_mtime < nNow - STALE_SECONDS)
			unlinkat(nFolder, Entry->d_name, 0);
	closedir(Dir);
}

// Copies the rest of the stream into the temporary file; 0, -1 when the
// file could not be written, -2 when the stream could not be read, -3
// when it is over the bound.
static int Copy_Stream(int nPipe, int nCopy)
{
	static char Buffer[65536];
	long long nTotal = 0;

	for (;;) {
		ssize_t nRead = Read_Full(nPipe, Buffer, sizeof Buffer);
		if (nRead < 0)
			return -2;
		if (nRead == 0)
			return 0;
		nTotal += nRead;
		if (nTotal > MOST_BYTES)
			return -3;
		if (Write_All(nCopy, Buffer, (size_t)nRead) != 0)
			return -1;
	}
}

int main(int argc, char *argv[])
{
	char szFolder[4096], szWhy[128];
	struct stat Copy;

	if (argc == 2 && strcmp(argv[1], "--help") == 0) {
		fputs(USAGE, stdout);
		printf(HELP_TEXT, MOST_TEXT, TEMPORARY_PREFIX, TEMPORARY_SUFFIX);
		return fflush(stdout) == 0 && !ferror(stdout) ? 0 : 1;
	}
	if (argc != 4) {
		fputs(USAGE, stderr);
		return 1;
	}
	const char *pszUser = argv[1], *pszMetrics = argv[2], *pszTarget = argv[3];
	const char *pszName = Split_Path(pszTarget, szFolder, sizeof szFolder);
	if (pszName == NULL)
		return Refuse(pszTarget, "not a file's name");

	errno = 0;
	struct passwd *User = getpwnam(pszUser);
	if (User == NULL && errno == 0)
		return Refuse(pszUser, "no such user");
	if (User == NULL)
		return Fail(pszUser);
	if (User->pw_uid == 0)
		return Refuse(pszUser, "not an unprivileged user");
	uid_t nUid = User->pw_uid;
	gid_t nGid = User->pw_gid;

	// Nowhere to publish: no node exporter here.
	nFolder = open(szFolder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (nFolder < 0 && errno == ENOENT)
		return 0;
	if (nFolder < 0)
		return Fail(szFolder);

	int Pipe[2];
	if (pipe2(Pipe, O_CLOEXEC) != 0)
		return Fail("pipe");
	pid_t nReader = fork();
	if (nReader < 0)
		return Fail("fork");
	if (nReader == 0) {
		// Nothing of root's is kept past this: not the folder, not the
		// pipe's reading end.
		close(nFolder);
		nFolder = -1;
		close(Pipe[0]);
		int nExit = Read_As_User(pszUser, nUid, nGid, pszMetrics, Pipe[1]);
		_exit(fflush(stderr) == 0 && nExit == 0 ? 0 : 1);
	}
	close(Pipe[1]);

	struct Stamp Time;
	ssize_t nGot = Read_Full(Pipe[0], (char *)&Time, sizeof Time);
	if (nGot != (ssize_t)sizeof Time) {
		if (Wait_Reader(nReader, pszMetrics) != 0)
			return 1;
		return Refuse(pszMetrics, "its time did not come through");
	}
	if (Time.nNanoseconds < 0 || Time.nNanoseconds > 999999999) {
		Stop_Reader(nReader);
		return Refuse(pszMetrics, "its time did not come through");
	}

	int nCopy = Make_Temporary();
	if (nCopy < 0 || fstat(nCopy, &Copy) != 0) {
		Stop_Reader(nReader);
		return Fail(szFolder);
	}
	Remove_Stale(Copy.st_mtime);
	snprintf(szFolder + strlen(szFolder), sizeof szFolder - strlen(szFolder), "/%s", szTemporary);
	int nCopied = Copy_Stream(Pipe[0], nCopy);
	if (nCopied != 0)
		Stop_Reader(nReader);
	if (nCopied == -3) {
		snprintf(szWhy, sizeof szWhy, "longer than %s", MOST_TEXT);
		return Refuse(pszMetrics, szWhy);
	}
	if (nCopied != 0)
		return Fail(nCopied == -1 ? szFolder : pszMetrics);
	close(Pipe[0]);
	if (Wait_Reader(nReader, pszMetrics) != 0)
		return 1;

	// Readable by node exporter's user whatever the umask, and as old as
	// the metrics are.
	struct timespec Times[2] = {{0, UTIME_OMIT}, {(time_t)Time.nSeconds, (long)Time.nNanoseconds}};
	if (fchmod(nCopy, 0644) != 0 || futimens(nCopy, Times) != 0 || fsync(nCopy) != 0 || close(nCopy) != 0)
		return Fail(szFolder);
	if (renameat(nFolder, szTemporary, nFolder, pszName) != 0)
		return Fail(pszTarget);
	szTemporary[0] = '\0';
	fsync(nFolder);
	return 0;
}
