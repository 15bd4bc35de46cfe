// tarvel-service: the Windows service "tarvel", which the service control
// manager starts at every boot, before anyone logs on.  It runs tarvel.exe,
// which lies beside it, in the log's folder, then, when a share is set,
// copies the log whole to SHARE\COMPUTERNAME\StartLog.txt, writes one
// event a start to the Application log, and stops.
//
// Its settings are the values LOGDIR, SHARE and SHAREWAIT (settings.h),
// each read first from the key Group Policy writes, then from the one the
// installer writes.  The start comes first: a missing LOGDIR is made, with
// the permissions the installer gives it, and SHARE is read only for the
// copy, so a SHARE that is no folder's path refuses the copy alone.  The
// copy is copy.h's, copylog's own routine: every machine of a fleet can
// write the share, so nothing there is trusted.  A share not reachable yet
// at boot is tried again for two minutes (SHAREWAIT seconds, when that
// value is set); after that the start is logged but not copied, a warning.
//
// The service's exit code says what failed: 0 nothing, 1 the settings,
// 2 the log, 3 the copy.
#include <windows.h>

#include <sddl.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include "copy.h"
#include "logline.h"
#include "messages.h"
#include "settings.h"

static wchar_t SERVICE_NAME[] = L"tarvel";
static const DWORD TARVEL_WAIT_MS = 60000;    // tarvel waits 10 s for its lock at most
static const DWORD SHARE_WAIT_SECONDS = 120;  // for the network at boot, unless SHAREWAIT says
static const DWORD SHARE_WAIT_MOST = 3600;
static const DWORD SHARE_RETRY_MS = 5000;
static const int PATH_ROOM = 1024;
static const int WHY_ROOM = 2048;
// The log folder's permissions, the installer's: SYSTEM and Administrators
// full, Users read, none inherited.
static const wchar_t LOG_FOLDER_SDDL[] = L"D:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";

// The service's exit codes.
static const DWORD DONE = 0, NO_SETTINGS = 1, NOT_LOGGED = 2, NOT_COPIED = 3;

// The service as the control manager's callback sees it.  Its handler may
// be called until the process ends, after Service_Main has returned: the
// one instance is static in Service_Main.
struct Service {
	SERVICE_STATUS_HANDLE hStatus;
	HANDLE hStop;  // set when the service is told to stop
};

// The settings of this start.
struct Settings {
	wchar_t szLogDir[PATH_ROOM];
	wchar_t szLog[PATH_ROOM];
	wchar_t szShare[PATH_ROOM];  // "" when no copy is to be made
	DWORD nShareWait;
	int bShareRefused;              // SHARE is set but is no folder's path: szShareSaid
	wchar_t szShareSaid[WHY_ROOM];  // the SHARE setting, where it is and its value
	wchar_t szHost[MAX_COMPUTERNAME_LENGTH + 1];
};

// What became of this start, for its event.
struct Outcome {
	wchar_t szWhy[WHY_ROOM];  // what went wrong
	wchar_t szCopy[PATH_ROOM], szSetAside[PATH_ROOM], szFailed[PATH_ROOM];
	struct Copy_Job Job;
};

// One value of the settings as found, the policy's first.
struct Value {
	const wchar_t *pszName;
	const wchar_t *pszKey;  // where it was found, or where reading failed
	DWORD nType, nSize;
	union {
		wchar_t szText[PATH_ROOM + 2];
		DWORD nNumber;
		BYTE Bytes[(PATH_ROOM + 2) * sizeof(wchar_t)];
	} Data;
};

static void Set_State(struct Service *pService, DWORD nState, DWORD nSpecific)
{
	SERVICE_STATUS Status = {};

	Status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
	Status.dwCurrentState = nState;
	Status.dwControlsAccepted = nState == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
	Status.dwWin32ExitCode = nSpecific != 0 ? ERROR_SERVICE_SPECIFIC_ERROR : NO_ERROR;
	Status.dwServiceSpecificExitCode = nSpecific;
	Status.dwWaitHint = nState == SERVICE_STOP_PENDING ? 5000 : 0;
	SetServiceStatus(pService->hStatus, &Status);
}

static DWORD WINAPI Handler(DWORD nControl, DWORD, void *, void *pContext)
{
	struct Service *pService = (struct Service *)pContext;

	if (nControl == SERVICE_CONTROL_STOP || nControl == SERVICE_CONTROL_SHUTDOWN) {
		SetEvent(pService->hStop);
		Set_State(pService, SERVICE_STOP_PENDING, 0);
	}
	return NO_ERROR;
}

// The text of a line for an event: no line breaks, no trailing blanks.
static void One_Line(wchar_t *pszText)
{
	for (wchar_t *p = pszText; *p != L'\0'; p++)
		if (*p == L'\r' || *p == L'\n')
			*p = L' ';
	for (size_t n = wcslen(pszText); n > 0 && pszText[n - 1] == L' '; n--)
		pszText[n - 1] = L'\0';
}

// pszWhy: the system's words for nError, after pszWhat, in one line.
static void Say_Error(wchar_t *pszWhy, const wchar_t *pszWhat, DWORD nError)
{
	int nAt = _snwprintf(pszWhy, WHY_ROOM - 1, L"%ls: ", pszWhat);
	if (nAt < 0)
		nAt = 0;
	DWORD nLength = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, nError, 0,
	    pszWhy + nAt, WHY_ROOM - nAt - 1, NULL);
	if (nLength == 0)
		_snwprintf(pszWhy + nAt, WHY_ROOM - nAt - 1, L"error %lu.", nError);
	pszWhy[WHY_ROOM - 1] = L'\0';
	One_Line(pszWhy);
}

static void Say(wchar_t *pszWhy, const wchar_t *pszWhat, const wchar_t *pszText)
{
	_snwprintf(pszWhy, WHY_ROOM - 1, L"%ls: %ls", pszWhat, pszText);
	pszWhy[WHY_ROOM - 1] = L'\0';
}

static void Report(WORD nType, DWORD nEvent, const wchar_t *psz1, const wchar_t *psz2 = NULL,
    const wchar_t *psz3 = NULL, const wchar_t *psz4 = NULL)
{
	const wchar_t *Strings[4] = {psz1, psz2, psz3, psz4};
	WORD nStrings = 0;

	while (nStrings < 4 && Strings[nStrings] != NULL)
		nStrings++;
	HANDLE hSource = RegisterEventSourceW(NULL, SERVICE_NAME);
	if (hSource == NULL)
		return;
	ReportEventW(hSource, nType, 0, nEvent, NULL, nStrings, 0, Strings, NULL);
	DeregisterEventSource(hSource);
}

static void Wide_Of(const char *pszText, wchar_t *pszWide, int nRoom)
{
	if (MultiByteToWideChar(CP_UTF8, 0, pszText, -1, pszWide, nRoom) <= 0)
		pszWide[0] = L'\0';
	pszWide[nRoom - 1] = L'\0';
}

static int Utf8_Of(const wchar_t *pszWide, char *pszText, int nRoom)
{
	return WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, pszWide, -1, pszText, nRoom, NULL, NULL) > 0 ? 0 : -1;
}

// The value, the policy's first: ERROR_SUCCESS, ERROR_FILE_NOT_FOUND in
// neither key, or the system's error.  A string found is ended.
static LSTATUS Read_Value(struct Value *pValue)
{
	const wchar_t *Keys[2] = {POLICY_KEY, SETTINGS_KEY};

	for (int i = 0; i < 2; i++) {
		HKEY hKey;
		pValue->pszKey = Keys[i];
		LSTATUS nError = RegOpenKeyExW(HKEY_LOCAL_MACHINE, Keys[i], 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &hKey);
		if (nError == ERROR_FILE_NOT_FOUND)
			continue;
		if (nError != ERROR_SUCCESS)
			return nError;
		pValue->nSize = PATH_ROOM * sizeof(wchar_t);
		nError = RegQueryValueExW(hKey, pValue->pszName, NULL, &pValue->nType, pValue->Data.Bytes, &pValue->nSize);
		RegCloseKey(hKey);
		if (nError == ERROR_FILE_NOT_FOUND)
			continue;
		if (nError != ERROR_SUCCESS)
			return nError;
		memset(pValue->Data.Bytes + pValue->nSize, 0, 2 * sizeof(wchar_t));
		return ERROR_SUCCESS;
	}
	return ERROR_FILE_NOT_FOUND;
}

static const wchar_t *Type_Name(DWORD nType)
{
	switch (nType) {
	case REG_SZ: return L"REG_SZ";
	case REG_EXPAND_SZ: return L"REG_EXPAND_SZ";
	case REG_MULTI_SZ: return L"REG_MULTI_SZ";
	case REG_DWORD: return L"REG_DWORD";
	case REG_QWORD: return L"REG_QWORD";
	case REG_BINARY: return L"REG_BINARY";
	case REG_NONE: return L"REG_NONE";
	default: return L"a type of its own";
	}
}

// The value as an event names it: NAME (TYPE) "value" in HKEY_LOCAL_MACHINE\KEY,
// its text cut short and without control characters.
static void Describe(const struct Value *pValue, wchar_t *pszSaid, int nRoom)
{
	int nAt = _snwprintf(pszSaid, nRoom - 1, L"%ls (%ls) ", pValue->pszName, Type_Name(pValue->nType));
	if (nAt < 0)
		nAt = 0;
	if (pValue->nType == REG_DWORD && pValue->nSize == sizeof(DWORD))
		nAt += _snwprintf(pszSaid + nAt, nRoom - nAt - 1, L"%lu", pValue->Data.nNumber);
	else if (pValue->nType == REG_SZ || pValue->nType == REG_EXPAND_SZ || pValue->nType == REG_MULTI_SZ) {
		// Each string of a REG_MULTI_SZ quoted, one after the other.
		const wchar_t *pszEnd = pValue->Data.szText + pValue->nSize / sizeof(wchar_t);
		for (const wchar_t *p = pValue->Data.szText; p < pszEnd && nAt < nRoom - 8;) {
			size_t nLength = wcslen(p);
			if (nLength == 0 && p != pValue->Data.szText)
				break;
			pszSaid[nAt++] = L'"';
			for (size_t i = 0; i < nLength && nAt < nRoom - 6; i++)
				pszSaid[nAt++] = p[i] < 0x20 || p[i] == 0x7F ? L'?' : p[i];
			pszSaid[nAt++] = L'"';
			p += nLength + 1;
			if (pValue->nType != REG_MULTI_SZ)
				break;
			if (p < pszEnd && *p != L'\0')
				pszSaid[nAt++] = L' ';
		}
	} else
		nAt += _snwprintf(pszSaid + nAt, nRoom - nAt - 1, L"of %lu bytes", pValue->nSize);
	if (nAt < 0 || nAt >= nRoom)
		nAt = nRoom - 1;
	_snwprintf(pszSaid + nAt, nRoom - nAt - 1, L" in HKEY_LOCAL_MACHINE\\%ls", pValue->pszKey);
	pszSaid[nRoom - 1] = L'\0';
}

// A string value's text, expanded when it is REG_EXPAND_SZ: 0, or -1 when
// the value is of no string's type or too long.
static int Text_Of(const struct Value *pValue, wchar_t *pszText)
{
	if (pValue->nType == REG_SZ) {
		wcsncpy(pszText, pValue->Data.szText, PATH_ROOM - 1);
		pszText[PATH_ROOM - 1] = L'\0';
		return 0;
	}
	if (pValue->nType != REG_EXPAND_SZ)
		return -1;
	DWORD nLength = ExpandEnvironmentStringsW(pValue->Data.szText, pszText, PATH_ROOM);
	return nLength > 0 && nLength <= (DWORD)PATH_ROOM ? 0 : -1;
}

// Where the path's root ends: after X:\ or \\server\share; 0 when the path
// is neither a drive's nor a share's, or holds a . or .. folder.
static size_t Root_Of(const wchar_t *pszPath)
{
	size_t nRoot = 0;

	if (((pszPath[0] >= L'A' && pszPath[0] <= L'Z') || (pszPath[0] >= L'a' && pszPath[0] <= L'z')) &&
	    pszPath[1] == L':' && pszPath[2] == L'\\')
		nRoot = 3;
	else if (pszPath[0] == L'\\' && pszPath[1] == L'\\') {
		const wchar_t *pszServer = pszPath + 2, *pszSlash = wcschr(pszServer, L'\\');
		if (pszSlash == NULL || pszSlash == pszServer || pszSlash[1] == L'\0' || pszSlash[1] == L'\\')
			return 0;
		if ((pszSlash - pszServer == 1 && (*pszServer == L'?' || *pszServer == L'.')))
			return 0;
		const wchar_t *pszEnd = wcschr(pszSlash + 1, L'\\');
		nRoot = pszEnd != NULL ? (size_t)(pszEnd - pszPath) : wcslen(pszPath);
	} else
		return 0;
	if (wcschr(pszPath, L'/') != NULL)
		return 0;
	// No way up or around inside the path.
	for (const wchar_t *p = pszPath + nRoot; *p != L'\0';) {
		while (*p == L'\\')
			p++;
		size_t nName = wcscspn(p, L"\\");
		if ((nName == 1 && p[0] == L'.') || (nName == 2 && p[0] == L'.' && p[1] == L'.'))
			return 0;
		p += nName;
	}
	return nRoot;
}

// Trailing backslashes dropped, a root's own kept: the installer gives a
// folder as C:\Logs\, named in the events as C:\Logs.
static void Trim(wchar_t *pszPath)
{
	size_t nRoot = Root_Of(pszPath);
	for (size_t n = wcslen(pszPath); n > 1 && n > nRoot && pszPath[n - 1] == L'\\'; n--)
		pszPath[n - 1] = L'\0';
}

static int Read_Log_Dir(struct Settings *pSettings, struct Outcome *pOutcome)
{
	struct Value Value;
	wchar_t szSaid[WHY_ROOM];

	Value.pszName = VALUE_LOGDIR;
	LSTATUS nError = Read_Value(&Value);
	if (nError == ERROR_FILE_NOT_FOUND) {
		_snwprintf(pOutcome->szWhy, WHY_ROOM - 1, L"%ls: no folder given in HKEY_LOCAL_MACHINE\\%ls or HKEY_LOCAL_MACHINE\\%ls.",
		    VALUE_LOGDIR, POLICY_KEY, SETTINGS_KEY);
		return -1;
	}
	if (nError != ERROR_SUCCESS) {
		_snwprintf(szSaid, WHY_ROOM - 1, L"%ls in HKEY_LOCAL_MACHINE\\%ls", VALUE_LOGDIR, Value.pszKey);
		szSaid[WHY_ROOM - 1] = L'\0';
		Say_Error(pOutcome->szWhy, szSaid, (DWORD)nError);
		return -1;
	}
	Describe(&Value, szSaid, WHY_ROOM);
	if (Text_Of(&Value, pSettings->szLogDir) != 0) {
		Say(pOutcome->szWhy, szSaid, L"not a folder's path as text.");
		return -1;
	}
	if (pSettings->szLogDir[0] == L'\0') {
		Say(pOutcome->szWhy, szSaid, L"no folder given.");
		return -1;
	}
	if (Root_Of(pSettings->szLogDir) == 0) {
		Say(pOutcome->szWhy, szSaid, L"not a full path (X:\\folder or \\\\server\\share\\folder).");
		return -1;
	}
	Trim(pSettings->szLogDir);
	return 0;
}

// SHARE, read for the copy alone: "" when there is none to make.
static void Read_Share(struct Settings *pSettings)
{
	struct Value Value;

	pSettings->szShare[0] = L'\0';
	pSettings->bShareRefused = 0;
	Value.pszName = VALUE_SHARE;
	LSTATUS nError = Read_Value(&Value);
	if (nError == ERROR_FILE_NOT_FOUND)
		return;
	pSettings->bShareRefused = 1;
	if (nError != ERROR_SUCCESS) {
		wchar_t szWhere[256];
		_snwprintf(szWhere, 255, L"%ls in HKEY_LOCAL_MACHINE\\%ls", VALUE_SHARE, Value.pszKey);
		szWhere[255] = L'\0';
		Say_Error(pSettings->szShareSaid, szWhere, (DWORD)nError);
		return;
	}
	Describe(&Value, pSettings->szShareSaid, WHY_ROOM);
	if (Text_Of(&Value, pSettings->szShare) != 0) {
		pSettings->szShare[0] = L'\0';
		return;
	}
	if (pSettings->szShare[0] == L'\0') {
		pSettings->bShareRefused = 0;
		return;
	}
	if (Root_Of(pSettings->szShare) == 0) {
		pSettings->szShare[0] = L'\0';
		return;
	}
	pSettings->bShareRefused = 0;
	Trim(pSettings->szShare);
}

// SHAREWAIT: text as the installer writes it, or a number an admin set;
// anything else leaves the default.
static void Read_Share_Wait(struct Settings *pSettings)
{
	struct Value Value;

	pSettings->nShareWait = SHARE_WAIT_SECONDS;
	Value.pszName = VALUE_SHAREWAIT;
	if (Read_Value(&Value) != ERROR_SUCCESS)
		return;
	wchar_t *pszEnd = NULL;
	DWORD nWait = 0;
	if (Value.nType == REG_DWORD && Value.nSize == sizeof(DWORD))
		nWait = Value.Data.nNumber;
	else if (Value.nType == REG_SZ && Value.Data.szText[0] != L'\0') {
		nWait = wcstoul(Value.Data.szText, &pszEnd, 10);
		if (*pszEnd != L'\0')
			return;
	} else
		return;
	pSettings->nShareWait = nWait < SHARE_WAIT_MOST ? nWait : SHARE_WAIT_MOST;
}

static int Read_Settings(struct Settings *pSettings, struct Outcome *pOutcome)
{
	if (Read_Log_Dir(pSettings, pOutcome) != 0)
		return -1;
	Read_Share_Wait(pSettings);
	Read_Share(pSettings);
	DWORD nHost = sizeof pSettings->szHost / sizeof pSettings->szHost[0];
	if (!GetComputerNameW(pSettings->szHost, &nHost)) {
		Say_Error(pOutcome->szWhy, L"the computer's name", GetLastError());
		return -1;
	}
	_snwprintf(pSettings->szLog, PATH_ROOM - 1, L"%ls\\%hs", pSettings->szLogDir, LOG_NAME);
	pSettings->szLog[PATH_ROOM - 1] = L'\0';
	return 0;
}

// The log's folder, made when it is missing, its parents with the
// permissions they inherit, itself with the installer's: 0, or -1 with
// pszWhy said.
static int Make_Log_Dir(const struct Settings *pSettings, wchar_t *pszWhy)
{
	const wchar_t *pszDir = pSettings->szLogDir;
	wchar_t szSaid[PATH_ROOM + 64];
	DWORD nAttributes = GetFileAttributesW(pszDir);

	_snwprintf(szSaid, PATH_ROOM + 63, L"%ls %ls", VALUE_LOGDIR, pszDir);
	szSaid[PATH_ROOM + 63] = L'\0';
	if (nAttributes != INVALID_FILE_ATTRIBUTES) {
		if (nAttributes & FILE_ATTRIBUTE_DIRECTORY)
			return 0;
		Say(pszWhy, szSaid, L"not a folder.");
		return -1;
	}
	DWORD nError = GetLastError();
	if (nError != ERROR_FILE_NOT_FOUND && nError != ERROR_PATH_NOT_FOUND) {
		Say_Error(pszWhy, szSaid, nError);
		return -1;
	}
	wchar_t szPart[PATH_ROOM];
	wcscpy(szPart, pszDir);
	for (size_t n = Root_Of(pszDir) + 1; szPart[n] != L'\0'; n++)
		if (szPart[n] == L'\\') {
			szPart[n] = L'\0';
			CreateDirectoryW(szPart, NULL);
			szPart[n] = L'\\';
		}
	SECURITY_ATTRIBUTES Locked = {sizeof Locked, NULL, FALSE};
	if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(LOG_FOLDER_SDDL, SDDL_REVISION_1,
		&Locked.lpSecurityDescriptor, NULL)) {
		Say_Error(pszWhy, szSaid, GetLastError());
		return -1;
	}
	BOOL bMade = CreateDirectoryW(pszDir, &Locked);
	nError = GetLastError();
	LocalFree(Locked.lpSecurityDescriptor);
	if (!bMade && nError != ERROR_ALREADY_EXISTS) {
		_snwprintf(szSaid, PATH_ROOM + 63, L"%ls %ls: the folder could not be made", VALUE_LOGDIR, pszDir);
		szSaid[PATH_ROOM + 63] = L'\0';
		Say_Error(pszWhy, szSaid, nError);
		return -1;
	}
	return 0;
}

// Runs tarvel.exe, beside this program, in the log's folder: 0 when it
// logged the start; -1, pszWhy said, when not.
static int Run_Tarvel(const struct Settings *pSettings, wchar_t *pszWhy)
{
	wchar_t szTarvel[PATH_ROOM], szCommand[PATH_ROOM + 2];
	DWORD nLength = GetModuleFileNameW(NULL, szTarvel, PATH_ROOM);

	if (nLength == 0 || nLength >= PATH_ROOM - 16) {
		Say_Error(pszWhy, L"this program's folder", GetLastError());
		return -1;
	}
	wchar_t *pszSlash = wcsrchr(szTarvel, L'\\');
	wcscpy(pszSlash != NULL ? pszSlash + 1 : szTarvel, L"tarvel.exe");
	_snwprintf(szCommand, sizeof szCommand / sizeof szCommand[0] - 1, L"\"%ls\"", szTarvel);
	szCommand[sizeof szCommand / sizeof szCommand[0] - 1] = L'\0';

	// What tarvel says on failure comes back through a pipe, for the event.
	char Said[512];
	SECURITY_ATTRIBUTES Inherited = {sizeof Inherited, NULL, TRUE};
	HANDLE hRead, hWrite;
	if (!CreatePipe(&hRead, &hWrite, &Inherited, 65536)) {
		Say_Error(pszWhy, L"a pipe", GetLastError());
		return -1;
	}
	SetHandleInformation(hRead, HANDLE_FLAG_INHERIT, 0);
	STARTUPINFOW Startup = {};
	Startup.cb = sizeof Startup;
	Startup.dwFlags = STARTF_USESTDHANDLES;
	Startup.hStdInput = NULL;
	Startup.hStdOutput = hWrite;
	Startup.hStdError = hWrite;
	PROCESS_INFORMATION Process;
	BOOL bStarted = CreateProcessW(szTarvel, szCommand, NULL, NULL, TRUE, CREATE_NO_WINDOW, NULL,
	    pSettings->szLogDir, &Startup, &Process);
	DWORD nError = GetLastError();
	CloseHandle(hWrite);
	if (!bStarted) {
		CloseHandle(hRead);
		Say_Error(pszWhy, szTarvel, nError);
		return -1;
	}
	CloseHandle(Process.hThread);
	DWORD nWaited = WaitForSingleObject(Process.hProcess, TARVEL_WAIT_MS), nExit = 1;
	if (nWaited != WAIT_OBJECT_0)
		TerminateProcess(Process.hProcess, 1);
	GetExitCodeProcess(Process.hProcess, &nExit);
	CloseHandle(Process.hProcess);
	// As much of what it said as the event's line holds.
	DWORD nSaid = 0, nAvailable = 0;
	if (PeekNamedPipe(hRead, NULL, 0, NULL, &nAvailable, NULL) && nAvailable > 0)
		ReadFile(hRead, Said, nAvailable < sizeof Said - 1 ? nAvailable : sizeof Said - 1, &nSaid, NULL);
	CloseHandle(hRead);
	Said[nSaid] = '\0';
	if (nWaited != WAIT_OBJECT_0) {
		Say(pszWhy, szTarvel, L"still running after a minute: stopped.");
		return -1;
	}
	if (nExit != 0) {
		wchar_t szSaid[512];
		int nWide = MultiByteToWideChar(CP_ACP, 0, Said, -1, szSaid, 511);
		szSaid[nWide > 0 ? nWide : 0] = L'\0';
		One_Line(szSaid);
		_snwprintf(pszWhy, WHY_ROOM - 1, L"tarvel.exe ended with exit status %lu. %ls", nExit, szSaid);
		pszWhy[WHY_ROOM - 1] = L'\0';
		return -1;
	}
	return 0;
}

// Errors that mean the share is not there yet: the network is still
// coming up at boot, or the server is.
static int Is_Unreachable(DWORD nError)
{
	switch (nError) {
	case ERROR_FILE_NOT_FOUND:
	case ERROR_PATH_NOT_FOUND:
	case ERROR_BAD_NETPATH:
	case ERROR_BAD_NET_NAME:
	case ERROR_NETNAME_DELETED:
	case ERROR_UNEXP_NET_ERR:
	case ERROR_SEM_TIMEOUT:
	case ERROR_NO_NET_OR_BAD_PATH:
	case ERROR_NO_NETWORK:
	case ERROR_NETWORK_UNREACHABLE:
	case ERROR_HOST_UNREACHABLE:
	case ERROR_NO_LOGON_SERVERS: return 1;
	default: return 0;
	}
}

// Waits for the share, nShareWait seconds at most: 0 when it is there, 1
// when it stayed out of reach, -1 when it cannot be used; pszWhy says.
static int Reach_Share(const struct Service *pService, const struct Settings *pSettings, wchar_t *pszWhy)
{
	for (ULONGLONG nFrom = GetTickCount64();;) {
		DWORD nAttributes = GetFileAttributesW(pSettings->szShare);
		if (nAttributes != INVALID_FILE_ATTRIBUTES && nAttributes & FILE_ATTRIBUTE_DIRECTORY)
			return 0;
		if (nAttributes != INVALID_FILE_ATTRIBUTES) {
			Say(pszWhy, pSettings->szShare, L"not a folder.");
			return -1;
		}
		DWORD nError = GetLastError();
		Say_Error(pszWhy, pSettings->szShare, nError);
		if (!Is_Unreachable(nError))
			return -1;
		ULONGLONG nWaited = GetTickCount64() - nFrom, nLeft = pSettings->nShareWait * 1000ull;
		if (nWaited >= nLeft)
			return 1;
		nLeft -= nWaited;
		if (WaitForSingleObject(pService->hStop, nLeft < SHARE_RETRY_MS ? (DWORD)nLeft : SHARE_RETRY_MS) ==
		    WAIT_OBJECT_0)
			return 1;
	}
}

// The log copied by copy.h's routine, once the share is reached: one of
// its COPY_ outcomes, what the event names in pOutcome.
static int Copy(const struct Service *pService, const struct Settings *pSettings, struct Outcome *pOutcome)
{
	char szLog[PATH_ROOM * 3], szShare[PATH_ROOM * 3], szHost[(MAX_COMPUTERNAME_LENGTH + 1) * 3];
	struct Copy_Job *pJob = &pOutcome->Job;

	int nReached = Reach_Share(pService, pSettings, pOutcome->szWhy);
	if (nReached != 0)
		return nReached > 0 ? COPY_NOT_MOUNTED : COPY_FAILED;
	if (Utf8_Of(pSettings->szLog, szLog, sizeof szLog) != 0 || Utf8_Of(pSettings->szShare, szShare, sizeof szShare) != 0 ||
	    Utf8_Of(pSettings->szHost, szHost, sizeof szHost) != 0) {
		Say(pOutcome->szWhy, pSettings->szShare, L"a name is not Unicode.");
		return COPY_FAILED;
	}
	pJob->pszLog = szLog;
	pJob->pszShare = szShare;
	pJob->pszHost = szHost;
	int nOutcome = Copy_Log(pJob);
	Wide_Of(pJob->szCopy, pOutcome->szCopy, PATH_ROOM);
	// A copy that failed before its folder was open names the copy meant.
	if (pOutcome->szCopy[0] == L'\0') {
		_snwprintf(pOutcome->szCopy, PATH_ROOM - 1, L"%ls\\%ls\\%hs", pSettings->szShare, pSettings->szHost, LOG_NAME);
		pOutcome->szCopy[PATH_ROOM - 1] = L'\0';
	}
	Wide_Of(pJob->szSetAside, pOutcome->szSetAside, PATH_ROOM);
	Wide_Of(pJob->szFailed, pOutcome->szFailed, PATH_ROOM);
	if (nOutcome == COPY_FAILED) {
		wchar_t szReason[COPY_REASON_ROOM];
		Wide_Of(pJob->szReason, szReason, COPY_REASON_ROOM);
		size_t nReason = wcslen(szReason);
		const wchar_t *pszStop = nReason > 0 && szReason[nReason - 1] != L'.' ? L"." : L"";
		_snwprintf(pOutcome->szWhy, WHY_ROOM - 1, L"%ls: %ls%ls", pOutcome->szFailed, szReason, pszStop);
		pOutcome->szWhy[WHY_ROOM - 1] = L'\0';
	} else if (nOutcome == COPY_NOT_MOUNTED)
		Say(pOutcome->szWhy, pSettings->szShare, L"not reachable.");
	return nOutcome;
}

// This start: logged, copied, and told.  The service's exit code.
static DWORD Start(const struct Service *pService, struct Settings *pSettings, struct Outcome *pOutcome)
{
	if (Read_Settings(pSettings, pOutcome) != 0) {
		Report(EVENTLOG_ERROR_TYPE, MSG_NO_SETTINGS, pOutcome->szWhy);
		return NO_SETTINGS;
	}
	if (Make_Log_Dir(pSettings, pOutcome->szWhy) != 0 || Run_Tarvel(pSettings, pOutcome->szWhy) != 0) {
		Report(EVENTLOG_ERROR_TYPE, MSG_LOG_FAILED, pSettings->szLogDir, pOutcome->szWhy);
		return NOT_LOGGED;
	}
	if (pSettings->bShareRefused) {
		Report(EVENTLOG_ERROR_TYPE, MSG_SHARE_REFUSED, pSettings->szLogDir, pSettings->szShareSaid);
		return NO_SETTINGS;
	}
	if (pSettings->szShare[0] == L'\0') {
		Report(EVENTLOG_INFORMATION_TYPE, MSG_LOGGED, pSettings->szLogDir);
		return DONE;
	}
	const wchar_t *pszLogDir = pSettings->szLogDir;
	switch (Copy(pService, pSettings, pOutcome)) {
	case COPY_COPIED: Report(EVENTLOG_INFORMATION_TYPE, MSG_LOGGED_AND_COPIED, pszLogDir, pOutcome->szCopy); return DONE;
	case COPY_NEWER_STAYS:
		Report(EVENTLOG_INFORMATION_TYPE, MSG_NEWER_COPY_STAYS, pszLogDir, pOutcome->szCopy);
		return DONE;
	case COPY_SET_ASIDE:
		Report(EVENTLOG_WARNING_TYPE, MSG_COPY_SET_ASIDE, pszLogDir, pOutcome->szCopy, pOutcome->szSetAside);
		return DONE;
	case COPY_NOT_MOUNTED: {
		wchar_t szSeconds[16];
		_snwprintf(szSeconds, 15, L"%lu", pSettings->nShareWait);
		szSeconds[15] = L'\0';
		Report(EVENTLOG_WARNING_TYPE, MSG_SHARE_UNREACHABLE, pszLogDir, pSettings->szShare, szSeconds,
		    pOutcome->szWhy);
		return DONE;
	}
	default:
		Report(EVENTLOG_ERROR_TYPE, MSG_COPY_FAILED, pszLogDir,
		    pOutcome->szCopy[0] != L'\0' ? pOutcome->szCopy : pSettings->szShare, pOutcome->szWhy);
		return NOT_COPIED;
	}
}

static void WINAPI Service_Main(DWORD, LPWSTR *)
{
	static struct Service Service;
	// The copy's buffers: more than a thread's stack should hold.
	static struct Settings Settings;
	static struct Outcome Outcome;

	Service.hStatus = RegisterServiceCtrlHandlerExW(SERVICE_NAME, Handler, &Service);
	if (Service.hStatus == NULL)
		return;
	Service.hStop = CreateEventW(NULL, TRUE, FALSE, NULL);
	Set_State(&Service, SERVICE_RUNNING, 0);
	Set_State(&Service, SERVICE_STOPPED, Start(&Service, &Settings, &Outcome));
}

int main(void)
{
	SERVICE_TABLE_ENTRYW Table[] = {{SERVICE_NAME, Service_Main}, {NULL, NULL}};

	if (StartServiceCtrlDispatcherW(Table))
		return 0;
	if (GetLastError() == ERROR_FAILED_SERVICE_CONTROLLER_CONNECT)
		fputs("tarvel-service: the program of the tarvel service, which Windows starts at every boot;\n"
		      "run tarvel.exe to log a start by hand.\n",
		    stderr);
	return 1;
}
