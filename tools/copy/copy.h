// The copy of a machine's start log whole into its own folder on a share
// that a central host reads, SHARE/HOST/StartLog.txt: the one routine that
// copylog and the Windows service both run, over the host's seam.h.
//
// Nothing on the share is trusted.  The folder HOST is made when missing
// and opened without following a link; the copy goes to a temporary file
// of its own, made new, flushed and renamed over the old copy, so a reader
// finds the old copy or the new one, never part of one.  A regular file is
// copied only, as long as it was when opened; a log that shrinks meanwhile
// fails and the old copy stays.  The old copy is replaced only when the
// log begins with it.  A longer copy that begins with the log is a newer
// copy of it, and stays.  Any other old copy (the log began afresh:
// reinstalled, a new disk, a clone under the same name) is kept first in
// HOST/earlier/StartLog-XXXXXXXXXXXX.txt, a file made new and flushed
// before the rename; set-aside files the new copy begins with are removed,
// and at most MOST_SET_ASIDE are kept.  On any failure the temporary
// file is removed; those of copies killed before their rename are removed
// by the next copy once a minute old.
#ifndef TARVEL_COPY_H
#define TARVEL_COPY_H

#include "logline.h"
#include "seam.h"

// What became of a copy: Copy_Log's answer, and Copy_Job's nOutcome.
static const int COPY_COPIED = 0;       // szCopy is the log
static const int COPY_NEWER_STAYS = 1;  // szCopy is longer and begins with the log
static const int COPY_SET_ASIDE = 2;    // szCopy is the log; the old copy is szSetAside
static const int COPY_NOT_MOUNTED = 3;  // nothing mounted at the share: nothing written
static const int COPY_FAILED = 4;       // szFailed: szReason; the old copy stays

static const int COPY_REASON_ROOM = 512;
static const int COPY_BUFFER = 65536;

// The names of logline.h as copylog's help prints them.
#define COPY_EARLIER_FOLDER EARLIER_FOLDER
#define COPY_PREFIX SET_ASIDE_HEAD
#define COPY_TEMPORARY_SUFFIX TEMPORARY_TAIL
#define COPY_SET_ASIDE_SUFFIX SET_ASIDE_TAIL
#define COPY_EARLIER_MOST MOST_SET_ASIDE

// One copy: the caller fills the first three and calls Copy_Log; the rest
// is the routine's.  Large (its buffers): keep it static.
struct Copy_Job {
	const char *pszLog;    // the machine's log, a local path
	const char *pszShare;  // the share's folder
	const char *pszHost;   // the machine's name, one folder's name

	// What the caller's message or event names.
	int nOutcome;
	char szCopy[SEAM_PATH_ROOM];      // SHARE/HOST/StartLog.txt
	char szSetAside[SEAM_PATH_ROOM];  // SHARE/HOST/earlier/StartLog-XXXXXXXXXXXX.txt, COPY_SET_ASIDE
	char szFailed[SEAM_PATH_ROOM];    // what failed, COPY_FAILED: a path, or the host's name made printable
	int nError;                       // the system's error, 0 when the reason is the copy's own
	char szReason[COPY_REASON_ROOM];  // the system's words for nError, or the copy's reason

	// The copy's own.
	struct Seam_Handle Share, Folder, Earlier, Log, Temporary, Old, Other;
	char szTemporary[64];  // the temporary file's name in Folder, "" when none
	unsigned long long nSize, nOldSize;
	int nOld;              // 1 when Old holds a regular file at StartLog.txt
	long long nNow;        // the share's clock, seconds
	int nEarlier, nNamed;  // the set-aside files found in earlier/, and those named below
	char Earlier_Names[MOST_SET_ASIDE + 1][64];
	unsigned char Earlier_Fate[MOST_SET_ASIDE + 1];
	char Buffer[COPY_BUFFER], Buffer2[COPY_BUFFER];
};

// Copies the log by the rules above: one of the COPY_ outcomes, also in
// pJob->nOutcome.  Every handle it opened is closed.
int Copy_Log(struct Copy_Job *pJob);

// Whether pszName is one of the temporary files' names.
int Copy_Is_Temporary(const char *pszName);

// Whether pszHost may name a machine's folder: never a way out of the
// share, nothing a terminal or a log would take for something else.
int Copy_Is_Host_Name(const char *pszHost);

#endif
