// The console and the command processor on DOS: COMSPEC /c LINE, run
// with EXEC.
#include "../platform.h"

#include <stdlib.h>
#include <string.h>

#include "dos.h"

// EXEC passes the environment on itself.
void Host_Start(char *[])
{
}

// Each line end goes out as CR LF, as the DOS console wants.
void Console_Write(const char *pszText)
{
	char Buffer[128];

	while (*pszText != '\0') {
		int nFill = Dos_Text(Buffer, (int)sizeof Buffer, &pszText);

		if (Int21_Write(1, Buffer, (unsigned)nFill) < 0)
			return;
	}
}

// 0 once the processor ran; the command's own outcome is not examined.
int Run_Command(const char *pszLine)
{
	static char Tail[128];
	const char *pszProcessor = getenv("COMSPEC");
	size_t nLength = strlen(pszLine);

	if (pszProcessor == NULL || *pszProcessor == '\0' || nLength + 5 > 126)
		return -1;
	// The tail: its length, " /c LINE", and a CR that DOS does not count.
	Tail[0] = (char)(nLength + 4);
	strcpy(Tail + 1, " /c ");
	strcpy(Tail + 5, pszLine);
	Tail[5 + nLength] = '\r';
	return Int21_Exec(pszProcessor, Tail);
}
