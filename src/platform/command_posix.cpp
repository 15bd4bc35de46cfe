// The command processor on POSIX hosts: the program named by COMSPEC, or
// else the stand-in installed with tarvel, <prefix>/libexec/tarvel/command
// beside <prefix>/bin/tarvel.  It is started directly, without a shell.
#include "platform.h"

#include <errno.h>
#include <limits.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

static const char STAND_IN[] = "/libexec/tarvel/command";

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

int Run_Command(const char *pszLine)
{
	static char Processor[PATH_MAX];
	const char *pszComspec = getenv("COMSPEC");
	char *Argv[4];
	pid_t nPid;
	int nStatus;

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
	if (posix_spawn(&nPid, Processor, NULL, NULL, Argv, environ) != 0)
		return -1;
	while (waitpid(nPid, &nStatus, 0) < 0 && errno == EINTR)
		;
	return 0;
}
