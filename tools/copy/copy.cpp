// The copy of the log to the share, by the rules of copy.h, over seam.h.
#include <stdio.h>
#include <string.h>

#include "copy.h"
#include "logline.h"

static const long long STALE_SECONDS = 60;  // a temporary file older is a dead copy's
// An old copy longer is no log (a million starts): not copied aside.
static const unsigned long long SET_ASIDE_MOST_BYTES = 64ull << 20;

// What becomes of a file found in earlier/.
static const unsigned char KEPT = 0, SUPERSEDED = 1, HELD = 2, REDUNDANT = 3;

// The ASCII letters folded: the share may be a Windows server's.
static int Same_Letters(const char *pszA, const char *pszB, size_t nLength)
{
	for (size_t i = 0; i < nLength; i++) {
		char a = pszA[i], b = pszB[i];
		if (a >= 'A' && a <= 'Z')
			a = (char)(a - 'A' + 'a');
		if (b >= 'A' && b <= 'Z')
			b = (char)(b - 'A' + 'a');
		if (a != b)
			return 0;
	}
	return 1;
}

// Whether pszName is SET_ASIDE_HEAD*pszSuffix, with something between, in any case.
static int Is_Named(const char *pszName, const char *pszSuffix)
{
	size_t nLength = strlen(pszName), nPrefix = sizeof SET_ASIDE_HEAD - 1, nSuffix = strlen(pszSuffix);

	return nLength > nPrefix + nSuffix && Same_Letters(pszName, SET_ASIDE_HEAD, nPrefix) &&
	    Same_Letters(pszName + nLength - nSuffix, pszSuffix, nSuffix);
}

int Copy_Is_Temporary(const char *pszName)
{
	return (strlen(pszName) == sizeof OLD_TEMPORARY - 1 &&
		   Same_Letters(pszName, OLD_TEMPORARY, sizeof OLD_TEMPORARY - 1)) ||
	    Is_Named(pszName, TEMPORARY_TAIL);
}

int Copy_Is_Host_Name(const char *pszHost)
{
	if (*pszHost == '\0' || strcmp(pszHost, ".") == 0 || strcmp(pszHost, "..") == 0)
		return 0;
	for (const char *p = pszHost; *p != '\0'; p++)
		if (*p == '/' || *p == '\\' || (unsigned char)*p < 0x20 || *p == 0x7F)
			return 0;
	return 1;
}

// The host name as it may be printed: control characters as \xNN.
static void Printable(const char *pszName, char *pszOut, size_t nRoom)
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
}

// The copy failed at pszWhat: nError's words, or pszWhy when it is the
// copy's own reason.  COPY_FAILED.
static int Fail(struct Copy_Job *pJob, const char *pszWhat, int nError, const char *pszWhy)
{
	if (pszWhat != pJob->szFailed)
		snprintf(pJob->szFailed, sizeof pJob->szFailed, "%s", pszWhat);
	pJob->nError = nError > 0 ? nError : 0;
	if (nError > 0)
		Seam_Error_Text(nError, pJob->szReason, sizeof pJob->szReason);
	else if (pszWhy != NULL)
		snprintf(pJob->szReason, sizeof pJob->szReason, "%s", pszWhy);
	else if (nError == SEAM_NOT_REGULAR)
		snprintf(pJob->szReason, sizeof pJob->szReason, "not a regular file");
	else if (nError == SEAM_NOT_FOLDER)
		snprintf(pJob->szReason, sizeof pJob->szReason, "not a folder (a symbolic link?)");
	else if (nError == SEAM_MISSING)
		snprintf(pJob->szReason, sizeof pJob->szReason, "no such file or folder");
	else if (nError == SEAM_TOO_LONG)
		snprintf(pJob->szReason, sizeof pJob->szReason, "the path is too long");
	else
		snprintf(pJob->szReason, sizeof pJob->szReason, "failed");
	return COPY_FAILED;
}

// The path of pszName in pIn for a message, cut short if it must be.
static void Name_In(struct Seam_Handle *pIn, const char *pszName, char *pszPath)
{
	if (Seam_Path(pIn, pszName, pszPath, SEAM_PATH_ROOM) != 0)
		snprintf(pszPath, SEAM_PATH_ROOM, "%s", pszName);
}

// A file made new in pIn as SET_ASIDE_HEAD + 12 hex digits + pszSuffix, its name
// in pszName.
static int Make_Named(struct Seam_Handle *pIn, const char *pszSuffix, char *pszName, size_t nRoom, struct Seam_Handle *pFile)
{
	int nResult = SEAM_EXISTS;

	for (int nTry = 0; nTry < 16 && nResult == SEAM_EXISTS; nTry++) {
		unsigned char Random[6];
		Seam_Random(Random, sizeof Random, nTry);
		snprintf(pszName, nRoom, "%s%02x%02x%02x%02x%02x%02x%s", SET_ASIDE_HEAD, Random[0], Random[1], Random[2],
		    Random[3], Random[4], Random[5], pszSuffix);
		nResult = Seam_Make_File(pIn, pszName, pFile);
	}
	if (nResult != 0)
		pszName[0] = '\0';
	return nResult;
}

static int Remove_One_Stale(void *pContext, const char *pszName)
{
	struct Copy_Job *pJob = (struct Copy_Job *)pContext;
	int nKind;
	long long nWritten;

	if (Copy_Is_Temporary(pszName) && strcmp(pszName, pJob->szTemporary) != 0 &&
	    Seam_Look(&pJob->Folder, pszName, &nKind, &nWritten) == 0 && nKind != SEAM_FOLDER &&
	    nWritten < pJob->nNow - STALE_SECONDS)
		Seam_Remove(&pJob->Folder, pszName);
	return 0;
}

// Whether the first nLength bytes of pA and pB are the same.
static int Same_Start(struct Copy_Job *pJob, struct Seam_Handle *pA, struct Seam_Handle *pB, unsigned long long nLength)
{
	for (unsigned long long nAt = 0; nAt < nLength;) {
		size_t nWant = nLength - nAt < sizeof pJob->Buffer ? (size_t)(nLength - nAt) : sizeof pJob->Buffer;
		size_t nA = 0, nB = 0;
		if (Seam_Read(pA, nAt, pJob->Buffer, nWant, &nA) != 0 || Seam_Read(pB, nAt, pJob->Buffer2, nWant, &nB) != 0 ||
		    nA == 0 || nA != nB || memcmp(pJob->Buffer, pJob->Buffer2, nA) != 0)
			return 0;
		nAt += nA;
	}
	return 1;
}

// nSize bytes of pFrom into pTo, flushed: 0; 1 when pFrom ended sooner;
// -1 when pFrom could not be read, -2 when pTo could not be written, the
// error in *pnError.
static int Copy_Bytes(struct Copy_Job *pJob, struct Seam_Handle *pFrom, struct Seam_Handle *pTo, unsigned long long nSize,
    int *pnError)
{
	for (unsigned long long nDone = 0; nDone < nSize;) {
		size_t nWant = nSize - nDone < sizeof pJob->Buffer ? (size_t)(nSize - nDone) : sizeof pJob->Buffer, nRead = 0;
		if ((*pnError = Seam_Read(pFrom, nDone, pJob->Buffer, nWant, &nRead)) != 0)
			return -1;
		if (nRead == 0)
			return 1;
		if ((*pnError = Seam_Write(pTo, pJob->Buffer, nRead)) != 0)
			return -2;
		nDone += nRead;
	}
	return (*pnError = Seam_Flush(pTo)) != 0 ? -2 : 0;
}

static int Note_Earlier(void *pContext, const char *pszName)
{
	struct Copy_Job *pJob = (struct Copy_Job *)pContext;

	if (!Is_Named(pszName, SET_ASIDE_TAIL))
		return 0;
	pJob->nEarlier++;
	if (pJob->nNamed <= MOST_SET_ASIDE && strlen(pszName) < sizeof pJob->Earlier_Names[0])
		snprintf(pJob->Earlier_Names[pJob->nNamed++], sizeof pJob->Earlier_Names[0], "%s", pszName);
	return 0;
}

// What each set-aside file is to this copy: superseded when the new copy
// begins with it; when the old copy is to be set aside, one that holds it
// whole, or one it holds whole.  The first that holds it, or -1.
static int Weigh_Earlier(struct Copy_Job *pJob, int bSetAside)
{
	int nHolder = -1;

	for (int i = 0; i < pJob->nNamed; i++) {
		unsigned long long nSize;
		pJob->Earlier_Fate[i] = KEPT;
		if (Seam_Open_File(&pJob->Earlier, pJob->Earlier_Names[i], &pJob->Other, &nSize) != 0)
			continue;
		if (nSize <= pJob->nSize && Same_Start(pJob, &pJob->Temporary, &pJob->Other, nSize))
			pJob->Earlier_Fate[i] = SUPERSEDED;
		else if (bSetAside && nHolder < 0 && nSize >= pJob->nOldSize && Same_Start(pJob, &pJob->Other, &pJob->Old, pJob->nOldSize))
			pJob->Earlier_Fate[i] = HELD, nHolder = i;
		else if (bSetAside && nSize < pJob->nOldSize && Same_Start(pJob, &pJob->Old, &pJob->Other, nSize))
			pJob->Earlier_Fate[i] = REDUNDANT;
		Seam_Close(&pJob->Other);
	}
	return nHolder;
}

// The set-aside files that another holds whole removed.
static void Remove_Earlier(struct Copy_Job *pJob)
{
	for (int i = 0; i < pJob->nNamed; i++)
		if (pJob->Earlier_Fate[i] == SUPERSEDED || pJob->Earlier_Fate[i] == REDUNDANT) {
			if (Seam_Remove(&pJob->Earlier, pJob->Earlier_Names[i]) == 0)
				pJob->nEarlier--;
			pJob->Earlier_Fate[i] = KEPT;
		}
}

// The old copy kept in earlier/ as a file of its own, flushed, before the
// new copy replaces it; szSetAside names it.
static int Set_Aside(struct Copy_Job *pJob, int nHolder)
{
	char szEarlier[SEAM_PATH_ROOM], szName[64];

	Name_In(&pJob->Folder, EARLIER_FOLDER, szEarlier);
	if (nHolder >= 0) {
		Name_In(&pJob->Earlier, pJob->Earlier_Names[nHolder], pJob->szSetAside);
		return 0;
	}
	// Room made first from the files the old copy or the log hold whole.
	if (pJob->nEarlier >= MOST_SET_ASIDE)
		Remove_Earlier(pJob);
	if (pJob->nEarlier >= MOST_SET_ASIDE) {
		char szWhy[128];
		snprintf(szWhy, sizeof szWhy, "holds %d set-aside logs, the most kept: the old copy stays", MOST_SET_ASIDE);
		return Fail(pJob, szEarlier, 0, szWhy);
	}
	int nMade = Make_Named(&pJob->Earlier, SET_ASIDE_TAIL, szName, sizeof szName, &pJob->Other);
	if (nMade != 0)
		return Fail(pJob, szEarlier, nMade, NULL);
	Name_In(&pJob->Earlier, szName, pJob->szSetAside);
	int nError = 0, nCopied = Copy_Bytes(pJob, &pJob->Old, &pJob->Other, pJob->nOldSize, &nError);
	int nClosed = Seam_Close(&pJob->Other);
	if (nCopied == 0 && nClosed != 0)
		nCopied = -2, nError = nClosed;
	if (nCopied != 0) {
		Seam_Remove(&pJob->Earlier, szName);
		if (nCopied > 0)
			return Fail(pJob, pJob->szCopy, 0, "shrank while it was set aside: the old copy stays");
		return Fail(pJob, nCopied == -1 ? pJob->szCopy : pJob->szSetAside, nError, NULL);
	}
	pJob->nEarlier++;
	Seam_Flush(&pJob->Earlier);
	return 0;
}

// The copy itself, from the share held open on; the handles are closed by
// the caller.
static int Copy_Held(struct Copy_Job *pJob)
{
	char szWhere[SEAM_PATH_ROOM];
	int nError;

	Name_In(&pJob->Share, pJob->pszHost, szWhere);
	if ((nError = Seam_Open_Log(pJob->pszLog, &pJob->Log, &pJob->nSize)) != 0)
		return Fail(pJob, pJob->pszLog, nError, NULL);
	if ((nError = Seam_Open_Folder(&pJob->Share, pJob->pszHost, 1, &pJob->Folder)) != 0)
		return Fail(pJob, szWhere, nError, nError == SEAM_NOT_FOLDER ? "not a folder (a symbolic link?): nothing copied" : NULL);
	Name_In(&pJob->Folder, LOG_NAME, pJob->szCopy);

	nError = Make_Named(&pJob->Folder, TEMPORARY_TAIL, pJob->szTemporary, sizeof pJob->szTemporary, &pJob->Temporary);
	if (nError != 0 || (nError = Seam_Time(&pJob->Temporary, &pJob->nNow)) != 0)
		return Fail(pJob, szWhere, nError, NULL);
	Seam_List(&pJob->Folder, Remove_One_Stale, pJob);
	int nCopied = Copy_Bytes(pJob, &pJob->Log, &pJob->Temporary, pJob->nSize, &nError);
	if (nCopied > 0)
		return Fail(pJob, pJob->pszLog, 0, "shrank while it was copied: the old copy stays");
	if (nCopied < 0) {
		if (nCopied == -2)
			Name_In(&pJob->Folder, pJob->szTemporary, szWhere);
		return Fail(pJob, nCopied == -1 ? pJob->pszLog : szWhere, nError, NULL);
	}
	Seam_Close(&pJob->Log);

	// The narrow race between these looks and the rename is accepted.
	nError = Seam_Open_File(&pJob->Folder, LOG_NAME, &pJob->Old, &pJob->nOldSize);
	if (nError != 0 && nError != SEAM_MISSING && nError != SEAM_NOT_REGULAR)
		return Fail(pJob, pJob->szCopy, nError, NULL);
	pJob->nOld = nError == 0;
	if (pJob->nOld && pJob->nOldSize > pJob->nSize && Same_Start(pJob, &pJob->Old, &pJob->Temporary, pJob->nSize))
		return COPY_NEWER_STAYS;
	int bSetAside = pJob->nOld &&
	    !(pJob->nOldSize <= pJob->nSize && Same_Start(pJob, &pJob->Temporary, &pJob->Old, pJob->nOldSize));

	if (bSetAside && pJob->nOldSize > SET_ASIDE_MOST_BYTES)
		return Fail(pJob, pJob->szCopy, 0, "over 64 MiB, no log: not set aside, the old copy stays");
	// Set-aside files are looked at once there is a folder of them; it is
	// made only for the old copy.
	Name_In(&pJob->Folder, EARLIER_FOLDER, szWhere);
	nError = Seam_Open_Folder(&pJob->Folder, EARLIER_FOLDER, bSetAside, &pJob->Earlier);
	if (nError != 0 && bSetAside)
		return Fail(pJob, szWhere, nError,
		    nError == SEAM_NOT_FOLDER ? "not a folder (a symbolic link?): not set aside, the old copy stays" : NULL);
	int nHolder = -1;
	if (nError == 0) {
		if ((nError = Seam_List(&pJob->Earlier, Note_Earlier, pJob)) != 0 && bSetAside)
			return Fail(pJob, szWhere, nError, NULL);
		nHolder = Weigh_Earlier(pJob, bSetAside);
	}
	if (bSetAside && Set_Aside(pJob, nHolder) != 0)
		return COPY_FAILED;

	if ((nError = Seam_Close(&pJob->Temporary)) != 0)
		return Fail(pJob, pJob->szCopy, nError, NULL);
	Seam_Close(&pJob->Old);
	if ((nError = Seam_Rename(&pJob->Folder, pJob->szTemporary, &pJob->Folder, LOG_NAME)) != 0)
		return Fail(pJob, pJob->szCopy, nError, NULL);
	pJob->szTemporary[0] = '\0';
	// The rename itself to the disk, where the file system can sync a
	// folder; a share's client may not.
	Seam_Flush(&pJob->Folder);
	if (pJob->Earlier.nHandle != SEAM_CLOSED) {
		Remove_Earlier(pJob);
		Seam_Flush(&pJob->Earlier);
	}
	return bSetAside ? COPY_SET_ASIDE : COPY_COPIED;
}

// A copy's state before it begins, its handles closed.
static void Begin(struct Copy_Job *pJob)
{
	pJob->szCopy[0] = pJob->szSetAside[0] = pJob->szFailed[0] = pJob->szReason[0] = pJob->szTemporary[0] = '\0';
	pJob->nError = pJob->nOld = pJob->nEarlier = pJob->nNamed = 0;
	pJob->nSize = pJob->nOldSize = 0;
}

// Whatever a copy left, undone: its temporary file removed, its handles
// in the share closed.
static void Undo(struct Copy_Job *pJob)
{
	struct Seam_Handle *Handles[] = {&pJob->Folder, &pJob->Earlier, &pJob->Log, &pJob->Temporary, &pJob->Old,
	    &pJob->Other};

	Seam_Close(&pJob->Temporary);
	if (pJob->szTemporary[0] != '\0')
		Seam_Remove(&pJob->Folder, pJob->szTemporary);
	pJob->szTemporary[0] = '\0';
	for (struct Seam_Handle *pHandle : Handles)
		Seam_Close(pHandle);
}

int Copy_Log(struct Copy_Job *pJob)
{
	struct Seam_Handle *Handles[] = {&pJob->Share, &pJob->Folder, &pJob->Earlier, &pJob->Log, &pJob->Temporary,
	    &pJob->Old, &pJob->Other};

	for (struct Seam_Handle *pHandle : Handles)
		pHandle->nHandle = SEAM_CLOSED, pHandle->szPath[0] = '\0';
	Begin(pJob);

	if (!Copy_Is_Host_Name(pJob->pszHost)) {
		Printable(pJob->pszHost, pJob->szFailed, sizeof pJob->szFailed);
		return pJob->nOutcome = Fail(pJob, pJob->szFailed, 0, "not a host name");
	}
	int nOpened = Seam_Open_Share(pJob->pszShare, &pJob->Share);
	if (nOpened == SEAM_NOT_MOUNTED)
		return pJob->nOutcome = COPY_NOT_MOUNTED;
	if (nOpened != 0)
		return pJob->nOutcome = Fail(pJob, pJob->pszShare, nOpened, NULL);

	// A copy that another machine of this name changed under (its copy
	// renamed over the old one being read) is made again, from the start.
	for (int nTry = 0;; nTry++) {
		pJob->nOutcome = Copy_Held(pJob);
		Undo(pJob);
		if (pJob->nOutcome != COPY_FAILED || !Seam_Is_Stale(pJob->nError) || nTry == 2)
			break;
		Begin(pJob);
	}
	Seam_Close(&pJob->Share);
	if (pJob->nOutcome != COPY_SET_ASIDE)
		pJob->szSetAside[0] = '\0';
	return pJob->nOutcome;
}
