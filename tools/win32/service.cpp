// tarvel-service: the Windows service "tarvel", which the service control
// manager starts at every boot, before anyone logs on.  It runs tarvel.exe,
// which lies beside it, in the log's folder, then, when a share is set,
// copies the log whole to SHARE\COMPUTERNAME\StartLog.txt, writes one
// event a start to the Application log, and stops.
//
// Its settings are the values LOGDIR and SHARE of HKLM\Software\tarvel,
// which the installer writes.  The copy keeps copylog's rules: every
// machine of a fleet can write the share, so nothing there is trusted.
// The machine's folder is refused when it is a link or a junction, and
// held open while the copy is made, so it cannot be swapped; the copy goes
// to a temporary file of its own, made new, flushed, then moved over the
// old copy, so a reader finds the old copy or the new one, never part of
// one.  A longer copy that begins with this log is a newer copy of it,
// and stays.  On any failure the temporary file is removed; those of
// copies cut off before their move are removed by the next copy once a
// minute old.  A share not reachable yet at boot is tried again for two
// minutes (SHAREWAIT seconds, when that value is set); after that the
// start is logged but not copied, a warning.
//
// The service's exit code says what failed: 0 nothing, 1 the settings,
// 2 the log, 3 the copy.
#include <windows.h>

#include <stdio.h>
#include <wchar.h>

#include "logline.h"
#include "messages.h"

static wchar_t SERVICE_NAME[] = L"tarvel";
static const wchar_t SETTINGS_KEY[] = L"Software\\tarvel";
static const DWORD TARVEL_WAIT_MS = 60000;    // tarvel waits 10 s for its lock at most
static const DWORD SHARE_WAIT_SECONDS = 120;  // for the network at boot, unless SHAREWAIT says
static const DWORD SHARE_WAIT_MOST = 3600;
static const DWORD SHARE_RETRY_MS = 5000;
static const ULONGLONG STALE_SECONDS = 60;  // a temporary file older is a dead copy's
static const wchar_t TEMPORARY_PREFIX[] = L"StartLog-";
static const wchar_t TEMPORARY_SUFFIX[] = L".tmp";
static const wchar_t OLD_TEMPORARY[] = L"StartLog.tmp";  // the start file's
static const int PATH_ROOM = 1024;

// The service's exit codes.
static const DWORD DONE = 0, NO_SETTINGS = 1, NOT_LOGGED = 2, NOT_COPIED = 3;

static SERVICE_STATUS_HANDLE hStatus;
static HANDLE hStop;  // set when the service is told to stop

static wchar_t szLogDir[PATH_ROOM], szShare[PATH_ROOM], szHost[MAX_COMPUTERNAME_LENGTH + 1];
static wchar_t szLog[PATH_ROOM], szFolder[PATH_ROOM], szCopy[PATH_ROOM], szTemporary[PATH_ROOM];
static DWORD nShareWait = SHARE_WAIT_SECONDS;
static wchar_t szWhy[1024];  // what went wrong, for the event
static char Buffer[65536], Old[65536];

static void Set_State(DWORD nState, DWORD nSpecific)
{
	SERVICE_STATUS Status = {};

	Status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
	Status.dwCurrentState = nState;
	Status.dwControlsAccepted = nState == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
	Status.dwWin32ExitCode = nSpecific != 0 ? ERROR_SERVICE_SPECIFIC_ERROR : NO_ERROR;
	Status.dwServiceSpecificExitCode = nSpecific;
	Status.dwWaitHint = nState == SERVICE_STOP_PENDING ? 5000 : 0;
	SetServiceStatus(hStatus, &Status);
}

static DWORD WINAPI Handler(DWORD nControl, DWORD, void *, void *)
{
	if (nControl == SERVICE_CONTROL_STOP || nControl == SERVICE_CONTROL_SHUTDOWN) {
		SetEvent(hStop);
		Set_State(SERVICE_STOP_PENDING, 0);
	}
	return NO_ERROR;
}

// szWhy: the system's words for nError, after pszWhat, in one line.
static void Say_Error(const wchar_t *pszWhat, DWORD nError)
{
	int nAt = _snwprintf(szWhy, sizeof szWhy / sizeof szWhy[0] - 1, L"%ls: ", pszWhat);
	if (nAt < 0)
		nAt = 0;
	DWORD nLength = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, nError, 0,
	    szWhy + nAt, sizeof szWhy / sizeof szWhy[0] - nAt - 1, NULL);
	if (nLength == 0)
		_snwprintf(szWhy + nAt, sizeof szWhy / sizeof szWhy[0] - nAt - 1, L"error %lu.", nError);
	szWhy[sizeof szWhy / sizeof szWhy[0] - 1] = L'\0';
	for (wchar_t *p = szWhy; *p != L'\0'; p++)
		if (*p == L'\r' || *p == L'\n')
			*p = L' ';
	for (size_t n = wcslen(szWhy); n > 0 && szWhy[n - 1] == L' '; n--)
		szWhy[n - 1] = L'\0';
}

static void Say(const wchar_t *pszWhat, const wchar_t *pszWhy)
{
	_snwprintf(szWhy, sizeof szWhy / sizeof szWhy[0] - 1, L"%ls: %ls", pszWhat, pszWhy);
	szWhy[sizeof szWhy / sizeof szWhy[0] - 1] = L'\0';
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

// One string value of the settings: 0, 1 when it is not there, -1.
static int Read_Value(HKEY hKey, const wchar_t *pszName, wchar_t *pszValue, DWORD nRoom)
{
	DWORD nSize = nRoom * sizeof(wchar_t);
	LSTATUS nError = RegGetValueW(hKey, NULL, pszName, RRF_RT_REG_SZ, NULL, pszValue, &nSize);

	if (nError == ERROR_FILE_NOT_FOUND) {
		pszValue[0] = L'\0';
		return 1;
	}
	if (nError != ERROR_SUCCESS) {
		Say_Error(pszName, (DWORD)nError);
		return -1;
	}
	return 0;
}

static int Read_Settings(void)
{
	HKEY hKey;
	LSTATUS nError = RegOpenKeyExW(HKEY_LOCAL_MACHINE, SETTINGS_KEY, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &hKey);

	if (nError != ERROR_SUCCESS) {
		Say_Error(L"the key", (DWORD)nError);
		return -1;
	}
	int nLogDir = Read_Value(hKey, L"LOGDIR", szLogDir, PATH_ROOM);
	int nShare = nLogDir < 0 ? -1 : Read_Value(hKey, L"SHARE", szShare, PATH_ROOM);
	// Seconds: text as the installer writes it, or a number an admin set;
	// anything else leaves the default.
	union {
		wchar_t szText[16];
		DWORD nNumber;
	} Wait;
	DWORD nType, nSize = sizeof Wait;
	if (RegGetValueW(hKey, NULL, L"SHAREWAIT", RRF_RT_REG_SZ | RRF_RT_REG_DWORD, &nType, &Wait, &nSize) ==
	    ERROR_SUCCESS) {
		wchar_t *pszEnd = NULL;
		DWORD nWait = nType == REG_DWORD ? Wait.nNumber : wcstoul(Wait.szText, &pszEnd, 10);
		if (nType == REG_DWORD || (Wait.szText[0] != L'\0' && *pszEnd == L'\0'))
			nShareWait = nWait < SHARE_WAIT_MOST ? nWait : SHARE_WAIT_MOST;
	}
	RegCloseKey(hKey);
	if (nLogDir == 1 || (nLogDir == 0 && szLogDir[0] == L'\0'))
		Say(L"LOGDIR", L"no folder given.");
	if (nLogDir != 0 || nShare < 0 || szLogDir[0] == L'\0')
		return -1;
	// The installer gives a folder as C:\Logs\: named in the events as
	// C:\Logs, a drive's root as it is.
	for (size_t n = wcslen(szLogDir); n > 3 && szLogDir[n - 1] == L'\\'; n--)
		szLogDir[n - 1] = L'\0';
	for (size_t n = wcslen(szShare); n > 2 && szShare[n - 1] == L'\\'; n--)
		szShare[n - 1] = L'\0';
	DWORD nHost = sizeof szHost / sizeof szHost[0];
	if (!GetComputerNameW(szHost, &nHost)) {
		Say_Error(L"the computer's name", GetLastError());
		return -1;
	}
	_snwprintf(szLog, PATH_ROOM - 1, L"%ls\\%hs", szLogDir, LOG_NAME);
	return 0;
}

// Runs tarvel.exe, beside this program, in the log's folder: 0 when it
// logged the start; -1, szWhy said, when not.
static int Run_Tarvel(void)
{
	wchar_t szTarvel[PATH_ROOM], szCommand[PATH_ROOM + 2];
	DWORD nLength = GetModuleFileNameW(NULL, szTarvel, PATH_ROOM);

	if (nLength == 0 || nLength >= PATH_ROOM - 16) {
		Say_Error(L"this program's folder", GetLastError());
		return -1;
	}
	wchar_t *pszSlash = wcsrchr(szTarvel, L'\\');
	wcscpy(pszSlash != NULL ? pszSlash + 1 : szTarvel, L"tarvel.exe");
	_snwprintf(szCommand, sizeof szCommand / sizeof szCommand[0] - 1, L"\"%ls\"", szTarvel);
	szCommand[sizeof szCommand / sizeof szCommand[0] - 1] = L'\0';

	// What tarvel says on failure comes back through a pipe, for the event.
	SECURITY_ATTRIBUTES Inherited = {sizeof Inherited, NULL, TRUE};
	HANDLE hRead, hWrite;
	if (!CreatePipe(&hRead, &hWrite, &Inherited, sizeof Buffer)) {
		Say_Error(L"a pipe", GetLastError());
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
	BOOL bStarted = CreateProcessW(szTarvel, szCommand, NULL, NULL, TRUE, CREATE_NO_WINDOW, NULL, szLogDir,
	    &Startup, &Process);
	DWORD nError = GetLastError();
	CloseHandle(hWrite);
	if (!bStarted) {
		CloseHandle(hRead);
		Say_Error(szTarvel, nError);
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
		ReadFile(hRead, Buffer, nAvailable < 511 ? nAvailable : 511, &nSaid, NULL);
	CloseHandle(hRead);
	Buffer[nSaid] = '\0';
	if (nWaited != WAIT_OBJECT_0) {
		Say(szTarvel, L"still running after a minute: stopped.");
		return -1;
	}
	if (nExit != 0) {
		wchar_t szSaid[512];
		int nWide = MultiByteToWideChar(CP_ACP, 0, Buffer, -1, szSaid, 511);
		szSaid[nWide > 0 ? nWide : 0] = L'\0';
		for (wchar_t *p = szSaid; *p != L'\0'; p++)
			if (*p == L'\r' || *p == L'\n')
				*p = L' ';
		_snwprintf(szWhy, sizeof szWhy / sizeof szWhy[0] - 1, L"tarvel.exe ended with exit status %lu. %ls",
		    nExit, szSaid);
		szWhy[sizeof szWhy / sizeof szWhy[0] - 1] = L'\0';
		return -1;
	}
	return 0;
}

static int Is_Temporary(const wchar_t *pszName)
{
	size_t nLength = wcslen(pszName), nPrefix = wcslen(TEMPORARY_PREFIX), nSuffix = wcslen(TEMPORARY_SUFFIX);

	return _wcsicmp(pszName, OLD_TEMPORARY) == 0 ||
	    (nLength > nPrefix + nSuffix && _wcsnicmp(pszName, TEMPORARY_PREFIX, nPrefix) == 0 &&
		_wcsicmp(pszName + nLength - nSuffix, TEMPORARY_SUFFIX) == 0);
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
// when it stayed out of reach, -1 when it cannot be used.
static int Reach_Share(void)
{
	for (ULONGLONG nFrom = GetTickCount64();;) {
		DWORD nAttributes = GetFileAttributesW(szShare);
		if (nAttributes != INVALID_FILE_ATTRIBUTES && nAttributes & FILE_ATTRIBUTE_DIRECTORY)
			return 0;
		if (nAttributes != INVALID_FILE_ATTRIBUTES) {
			Say(szShare, L"not a folder.");
			return -1;
		}
		DWORD nError = GetLastError();
		Say_Error(szShare, nError);
		if (!Is_Unreachable(nError))
			return -1;
		ULONGLONG nWaited = GetTickCount64() - nFrom, nLeft = nShareWait * 1000ull;
		if (nWaited >= nLeft)
			return 1;
		nLeft -= nWaited;
		if (WaitForSingleObject(hStop, nLeft < SHARE_RETRY_MS ? (DWORD)nLeft : SHARE_RETRY_MS) == WAIT_OBJECT_0)
			return 1;
	}
}

// A name no other copy makes, unlikely rather than secret: the file is
// made only where none is.
static void Name_Temporary(int nTry)
{
	LARGE_INTEGER Counter;
	QueryPerformanceCounter(&Counter);
	unsigned long long nMix = (unsigned long long)Counter.QuadPart * 0x9E3779B97F4A7C15ull ^
	    (unsigned long long)GetCurrentProcessId() << 32 ^ GetTickCount64() ^ (unsigned long long)nTry << 56;
	nMix ^= nMix >> 29;
	_snwprintf(szTemporary, PATH_ROOM - 1, L"%ls\\%ls%012llx%ls", szFolder, TEMPORARY_PREFIX,
	    nMix & 0xFFFFFFFFFFFFull, TEMPORARY_SUFFIX);
}

// Removes the temporary files of copies cut off before their move: those
// written more than a minute before nNow, by the share's clock.
static void Remove_Stale(ULONGLONG nNow)
{
	wchar_t szPattern[PATH_ROOM], szStale[PATH_ROOM];
	WIN32_FIND_DATAW Found;

	_snwprintf(szPattern, PATH_ROOM - 1, L"%ls\\StartLog*.tmp", szFolder);
	szPattern[PATH_ROOM - 1] = L'\0';
	HANDLE hFind = FindFirstFileW(szPattern, &Found);
	if (hFind == INVALID_HANDLE_VALUE)
		return;
	do {
		ULONGLONG nWritten = (ULONGLONG)Found.ftLastWriteTime.dwHighDateTime << 32 |
		    Found.ftLastWriteTime.dwLowDateTime;
		_snwprintf(szStale, PATH_ROOM - 1, L"%ls\\%ls", szFolder, Found.cFileName);
		szStale[PATH_ROOM - 1] = L'\0';
		if (Is_Temporary(Found.cFileName) && _wcsicmp(szStale, szTemporary) != 0 &&
		    !(Found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
		    nWritten + STALE_SECONDS * 10000000ull < nNow)
			DeleteFileW(szStale);
	} while (FindNextFileW(hFind, &Found));
	FindClose(hFind);
}

static int Write_All(HANDLE hFile, const char *pBytes, DWORD nLength)
{
	while (nLength > 0) {
		DWORD nWritten = 0;
		if (!WriteFile(hFile, pBytes, nLength, &nWritten, NULL) || nWritten == 0)
			return -1;
		pBytes += nWritten;
		nLength -= nWritten;
	}
	return 0;
}

// Reads nLength bytes, fewer only at the end: the count, or -1.
static long Read_All(HANDLE hFile, char *pBuffer, DWORD nLength)
{
	DWORD nDone = 0;

	while (nDone < nLength) {
		DWORD nRead = 0;
		if (!ReadFile(hFile, pBuffer + nDone, nLength - nDone, &nRead, NULL))
			return -1;
		if (nRead == 0)
			break;
		nDone += nRead;
	}
	return (long)nDone;
}

// Whether the copy on the share is longer than this one and begins with
// its nSize bytes: a newer copy of the same log, which stays.
static int Is_Newer_Copy(HANDLE hCopy, ULONGLONG nSize)
{
	HANDLE hOld = CreateFileW(szCopy, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
	    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, NULL);
	BY_HANDLE_FILE_INFORMATION Information;
	LARGE_INTEGER Start = {};
	int nNewer = 0;

	if (hOld == INVALID_HANDLE_VALUE)
		return 0;
	if (GetFileInformationByHandle(hOld, &Information) &&
	    !(Information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
	    ((ULONGLONG)Information.nFileSizeHigh << 32 | Information.nFileSizeLow) > nSize &&
	    SetFilePointerEx(hCopy, Start, NULL, FILE_BEGIN)) {
		nNewer = 1;
		for (ULONGLONG nAt = 0; nNewer && nAt < nSize;) {
			DWORD nWant = nSize - nAt < sizeof Old ? (DWORD)(nSize - nAt) : (DWORD)sizeof Old;
			nNewer = Read_All(hOld, Old, nWant) == (long)nWant && Read_All(hCopy, Buffer, nWant) == (long)nWant &&
			    memcmp(Old, Buffer, nWant) == 0;
			nAt += nWant;
		}
	}
	CloseHandle(hOld);
	return nNewer;
}

// What became of a copy.
static const int COPIED = 0, NEWER_STAYS = 1, UNREACHABLE = 2, FAILED = 3;

// Copies the log whole to the machine's folder on the share, by the rules
// above; szWhy says why not.
static int Copy_Log(void)
{
	int nReached = Reach_Share();
	if (nReached != 0)
		return nReached > 0 ? UNREACHABLE : FAILED;
	_snwprintf(szFolder, PATH_ROOM - 1, L"%ls\\%ls", szShare, szHost);
	_snwprintf(szCopy, PATH_ROOM - 1, L"%ls\\%hs", szFolder, LOG_NAME);
	if (!CreateDirectoryW(szFolder, NULL) && GetLastError() != ERROR_ALREADY_EXISTS) {
		Say_Error(szFolder, GetLastError());
		return FAILED;
	}
	// Held open without leave to delete or rename it: the folder copied
	// into stays the one looked at.
	HANDLE hFolder = CreateFileW(szFolder, FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
	    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, NULL);
	BY_HANDLE_FILE_INFORMATION Information;
	if (hFolder == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(hFolder, &Information)) {
		Say_Error(szFolder, GetLastError());
		if (hFolder != INVALID_HANDLE_VALUE)
			CloseHandle(hFolder);
		return FAILED;
	}
	int nResult = FAILED;
	HANDLE hLog = INVALID_HANDLE_VALUE, hCopy = INVALID_HANDLE_VALUE;
	szTemporary[0] = L'\0';
	if (Information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT ||
	    !(Information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
		Say(szFolder, L"not a folder (a link or a junction?): nothing copied.");
		goto done;
	}

	// A regular file only, as long as it is now.
	hLog = CreateFileW(szLog, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
	    FILE_FLAG_SEQUENTIAL_SCAN, NULL);
	if (hLog == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(hLog, &Information)) {
		Say_Error(szLog, GetLastError());
		goto done;
	}
	if (GetFileType(hLog) != FILE_TYPE_DISK || Information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
		Say(szLog, L"not a regular file.");
		goto done;
	}
	{
		ULONGLONG nSize = (ULONGLONG)Information.nFileSizeHigh << 32 | Information.nFileSizeLow;
		for (int nTry = 0; hCopy == INVALID_HANDLE_VALUE && nTry < 16; nTry++) {
			Name_Temporary(nTry);
			hCopy = CreateFileW(szTemporary, GENERIC_READ | GENERIC_WRITE, 0, NULL, CREATE_NEW,
			    FILE_ATTRIBUTE_NORMAL, NULL);
			if (hCopy == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS)
				break;
		}
		if (hCopy == INVALID_HANDLE_VALUE) {
			Say_Error(szFolder, GetLastError());
			szTemporary[0] = L'\0';
			goto done;
		}
		FILETIME Made;
		if (GetFileTime(hCopy, NULL, NULL, &Made))
			Remove_Stale((ULONGLONG)Made.dwHighDateTime << 32 | Made.dwLowDateTime);
		for (ULONGLONG nDone = 0; nDone < nSize;) {
			DWORD nWant = nSize - nDone < sizeof Buffer ? (DWORD)(nSize - nDone) : (DWORD)sizeof Buffer;
			long nRead = Read_All(hLog, Buffer, nWant);
			if (nRead < 0) {
				Say_Error(szLog, GetLastError());
				goto done;
			}
			if (nRead == 0) {
				Say(szLog, L"shrank while it was copied: the old copy stays.");
				goto done;
			}
			if (Write_All(hCopy, Buffer, (DWORD)nRead) != 0) {
				Say_Error(szTemporary, GetLastError());
				goto done;
			}
			nDone += (ULONGLONG)nRead;
		}
		if (!FlushFileBuffers(hCopy)) {
			Say_Error(szTemporary, GetLastError());
			goto done;
		}
		// The narrow race between this look and the move is accepted.
		if (Is_Newer_Copy(hCopy, nSize)) {
			nResult = NEWER_STAYS;
			goto done;
		}
	}
	CloseHandle(hCopy);
	hCopy = INVALID_HANDLE_VALUE;
	// The server may refuse the move for a moment while a reader has the
	// old copy open: tried again for a second.
	for (int nTry = 0;; nTry++) {
		if (MoveFileExW(szTemporary, szCopy, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
			szTemporary[0] = L'\0';
			nResult = COPIED;
			break;
		}
		DWORD nError = GetLastError();
		if ((nError != ERROR_ACCESS_DENIED && nError != ERROR_SHARING_VIOLATION) || nTry == 20) {
			Say_Error(szCopy, nError);
			break;
		}
		Sleep(50);
	}
done:
	if (hCopy != INVALID_HANDLE_VALUE)
		CloseHandle(hCopy);
	if (szTemporary[0] != L'\0')
		DeleteFileW(szTemporary);
	if (hLog != INVALID_HANDLE_VALUE)
		CloseHandle(hLog);
	CloseHandle(hFolder);
	return nResult;
}

// This start: logged, copied, and told.  The service's exit code.
static DWORD Start(void)
{
	if (Read_Settings() != 0) {
		Report(EVENTLOG_ERROR_TYPE, MSG_NO_SETTINGS, szWhy);
		return NO_SETTINGS;
	}
	if (Run_Tarvel() != 0) {
		Report(EVENTLOG_ERROR_TYPE, MSG_LOG_FAILED, szLogDir, szWhy);
		return NOT_LOGGED;
	}
	if (szShare[0] == L'\0') {
		Report(EVENTLOG_INFORMATION_TYPE, MSG_LOGGED, szLogDir);
		return DONE;
	}
	switch (Copy_Log()) {
	case COPIED: Report(EVENTLOG_INFORMATION_TYPE, MSG_LOGGED_AND_COPIED, szLogDir, szCopy); return DONE;
	case NEWER_STAYS: Report(EVENTLOG_INFORMATION_TYPE, MSG_NEWER_COPY_STAYS, szLogDir, szCopy); return DONE;
	case UNREACHABLE: {
		wchar_t szSeconds[16];
		_snwprintf(szSeconds, 15, L"%lu", nShareWait);
		szSeconds[15] = L'\0';
		Report(EVENTLOG_WARNING_TYPE, MSG_SHARE_UNREACHABLE, szLogDir, szShare, szSeconds, szWhy);
		return DONE;
	}
	default:
		Report(EVENTLOG_ERROR_TYPE, MSG_COPY_FAILED, szLogDir, szCopy[0] != L'\0' ? szCopy : szShare, szWhy);
		return NOT_COPIED;
	}
}

static void WINAPI Service_Main(DWORD, LPWSTR *)
{
	hStatus = RegisterServiceCtrlHandlerExW(SERVICE_NAME, Handler, NULL);
	if (hStatus == NULL)
		return;
	hStop = CreateEventW(NULL, TRUE, FALSE, NULL);
	Set_State(SERVICE_RUNNING, 0);
	Set_State(SERVICE_STOPPED, Start());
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
