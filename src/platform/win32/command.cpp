// The console and the command processor on Windows hosts: %COMSPEC% /c LINE,
// started and waited for.
#include "../platform.h"

#include <string.h>
#include <windows.h>

// Windows ends no program for a broken pipe or a file-size limit, and
// CreateProcess passes the environment on itself.
void Host_Start(char *[])
{
}

// As the DOS console did, each line end goes out as CR LF.
void Console_Write(const char *pszText)
{
	HANDLE hOut = GetStdHandle(STD_OUTPUT_HANDLE);
	char Buffer[256];
	DWORD nWritten;

	if (hOut == NULL || hOut == INVALID_HANDLE_VALUE)
		return;
	while (*pszText != '\0') {
		int nFill = Dos_Text(Buffer, (int)sizeof Buffer, &pszText);

		if (!WriteFile(hOut, Buffer, (DWORD)nFill, &nWritten, NULL))
			return;
	}
}

int Run_Command(const char *pszLine)
{
	static char Processor[MAX_PATH];
	static char Command_Line[MAX_PATH + 512];
	STARTUPINFOA Startup = {};
	PROCESS_INFORMATION Process = {};
	DWORD nLength = GetEnvironmentVariableA("COMSPEC", Processor, sizeof Processor);

	if (nLength == 0 || nLength >= sizeof Processor)
		return -1;
	if (strlen(Processor) + strlen(pszLine) + 8 > sizeof Command_Line)
		return -1;
	strcpy(Command_Line, "\"");
	strcat(Command_Line, Processor);
	strcat(Command_Line, "\" /c ");
	strcat(Command_Line, pszLine);

	Startup.cb = sizeof Startup;
	Startup.dwFlags = STARTF_USESTDHANDLES;
	Startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
	Startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
	Startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
	if (!CreateProcessA(Processor, Command_Line, NULL, NULL, TRUE, 0, NULL, NULL,
		&Startup, &Process))
		return -1;
	WaitForSingleObject(Process.hProcess, INFINITE);
	CloseHandle(Process.hThread);
	CloseHandle(Process.hProcess);
	return 0;
}
