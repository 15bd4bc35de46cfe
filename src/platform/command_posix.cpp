// The console and the command processor on POSIX hosts.  The processor
// is the program named by COMSPEC, or else the stand-in installed with
// tarvel, <prefix>/libexec/tarvel/command beside <prefix>/bin/tarvel.  It
// is started directly, without a shell.
#include "platform.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

static const char STAND_IN[] = "/libexec/tarvel/command";

static void (*Old_Pipe)(int) = SIG_DFL;	// SIGPIPE as tarvel found it
static int nQuiet;			// SIGPIPE ignored

// The stand-in's path, found from where the running tarvel lives, so a
// build tree and a moved install prefix both work.
static int Stand_In(char *pszPath, int nSize)
{
	ssize_t nLength = readlink("/proc/self/exe", pszPath, (size_t)nSize);
	char *pSlash;
	int nUp;

	if (nLength <= 0 || nLength >= nSize)
		return -1;
	pszPath[nLength] = '\0';
	for (nUp = 0; nUp < 2; nUp++) {		// drop "/tarvel", then "/bin"
		if ((pSlash = strrchr(pszPath, '/')) == NULL)
			return -1;
		*pSlash = '\0';
	}
	if (strlen(pszPath) + sizeof STAND_IN > (size_t)nSize)
		return -1;
	strcat(pszPath, STAND_IN);
	return 0;
}

void Console_Write(const char *pszText)
{
	size_t nLeft = strlen(pszText);

	// A reader gone from a pipe must not end the run: the log still
	// gets its line.
	if (!nQuiet) {
		Old_Pipe = signal(SIGPIPE, SIG_IGN);
		nQuiet = 1;
	}
	while (nLeft > 0) {
		ssize_t nWritten = write(STDOUT_FILENO, pszText, nLeft);
		if (nWritten < 0 && errno == EINTR)
			continue;
		if (nWritten <= 0)
			return;		// nowhere to say it
		pszText += nWritten;
		nLeft -= (size_t)nWritten;
	}
}

// Started with fork and execv, which pass the environment on: the exec's
// failure comes back through a pipe that a successful exec closes.
int Run_Command(const char *pszLine)
{
	static char Processor[PATH_MAX];
	const char *pszComspec = getenv("COMSPEC");
	char *Argv[4];
	int Report[2];
	pid_t nPid;
	ssize_t nRead;
	int nStatus, nError;

	if (pszComspec != NULL && *pszComspec != '\0') {
		if (strlen(pszComspec) >= sizeof Processor)
			return -1;
		strcpy(Processor, pszComspec);
	} else if (Stand_In(Processor, (int)sizeof Processor) != 0) {
		return -1;
	}
	Argv[0] = Processor;
	Argv[1] = const_cast<char *>("/c");
	Argv[2] = const_cast<char *>(pszLine);
	Argv[3] = NULL;
	if (pipe2(Report, O_CLOEXEC) != 0)
		return -1;
	if ((nPid = fork()) == 0) {
		if (nQuiet)
			signal(SIGPIPE, Old_Pipe);
		nError = 0;
		execv(Processor, Argv);
		nError = errno;
		while (write(Report[1], &nError, sizeof nError) < 0 && errno == EINTR)
			;
		_exit(127);
	}
	close(Report[1]);
	if (nPid < 0) {
		close(Report[0]);
		return -1;
	}
	while ((nRead = read(Report[0], &nError, sizeof nError)) < 0 && errno == EINTR)
		;
	close(Report[0]);
	while (waitpid(nPid, &nStatus, 0) < 0 && errno == EINTR)
		;
	return nRead == 0 ? 0 : -1;
}
