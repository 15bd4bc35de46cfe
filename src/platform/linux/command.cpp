// The console and the command processor on Linux.  The processor
// is the program named by COMSPEC, or else the stand-in installed with
// tarvel, <prefix>/libexec/tarvel/command beside <prefix>/bin/tarvel.  It
// is started directly, without a shell.
#include "../platform.h"

#include <errno.h>
#include <limits.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "self.h"

static const char STAND_IN[] = "../libexec/tarvel/command";

// The signals Host_Start ignores, and whether each was at its default:
// the processor gets those back.
static const int IGNORED[] = {SIGPIPE, SIGXFSZ};
static int Was_Default[sizeof IGNORED / sizeof IGNORED[0]];

// The environment the program started with, for the processor: main's,
// not the C library's environ, which would cost every run a symbol
// lookup at start-up.  Empty until Host_Start is given it.
static char *Empty[] = {NULL};
static char **Environment = Empty;

// A reader gone from standard output, or the file-size limit, must not
// end the run: the write fails instead, and the run reports it or goes
// on to log its line.
void Host_Start(char *envp[])
{
	size_t i;

	if (envp != NULL)
		Environment = envp;
	for (i = 0; i < sizeof IGNORED / sizeof IGNORED[0]; i++)
		Was_Default[i] = signal(IGNORED[i], SIG_IGN) == SIG_DFL;
}

void Console_Write(const char *pszText)
{
	size_t nLeft = strlen(pszText);

	while (nLeft > 0) {
		ssize_t nWritten = write(STDOUT_FILENO, pszText, nLeft);
		if (nWritten < 0 && errno == EINTR)
			continue;
		if (nWritten <= 0)
			return;  // nowhere to say it
		pszText += nWritten;
		nLeft -= (size_t)nWritten;
	}
}

// posix_spawn passes the environment on and reports a processor that
// could not be started.
int Run_Command(const char *pszLine)
{
	static char Processor[PATH_MAX];
	const char *pszComspec = getenv("COMSPEC");
	char *Argv[4];
	posix_spawnattr_t Attributes;
	sigset_t Restored;
	pid_t nPid;
	int nStatus, nError;
	size_t i;

	if (pszComspec != NULL && *pszComspec != '\0') {
		if (strlen(pszComspec) >= sizeof Processor)
			return -1;
		strcpy(Processor, pszComspec);
	} else if (Program_Folder(Processor, sizeof Processor) != 0 ||
	    strlen(Processor) + sizeof STAND_IN > sizeof Processor) {
		return -1;
	} else {
		strcat(Processor, STAND_IN);
	}
	Argv[0] = Processor;
	Argv[1] = const_cast<char *>("/c");
	Argv[2] = const_cast<char *>(pszLine);
	Argv[3] = NULL;

	sigemptyset(&Restored);
	for (i = 0; i < sizeof IGNORED / sizeof IGNORED[0]; i++)
		if (Was_Default[i])
			sigaddset(&Restored, IGNORED[i]);
	if (posix_spawnattr_init(&Attributes) != 0)
		return -1;
	nError = posix_spawnattr_setsigdefault(&Attributes, &Restored);
	if (nError == 0)
		nError = posix_spawnattr_setflags(&Attributes, POSIX_SPAWN_SETSIGDEF);
	if (nError == 0)
		nError = posix_spawn(&nPid, Processor, NULL, &Attributes, Argv, Environment);
	posix_spawnattr_destroy(&Attributes);
	if (nError != 0)
		return -1;
	while (waitpid(nPid, &nStatus, 0) < 0 && errno == EINTR)
		;
	return 0;
}
