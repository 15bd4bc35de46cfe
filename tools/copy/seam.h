// What the copy of the log asks of the host's file system, as src/platform/
// serves tarvel: posix.cpp and win32.cpp give it.
//
// A share is written by every machine of a fleet, so nothing found there
// is trusted: a folder or a file on it is reached only inside a folder
// already held, never through a link, and is written, renamed or removed
// only through the folder held, never by a path looked at before.
//
// Names inside the copy are UTF-8; the Windows side converts.  Every call
// but Seam_Close's cleanup and Seam_Random answers 0, a system error
// (errno, GetLastError: above 0), or one of the SEAM_ codes below.
#ifndef TARVEL_SEAM_H
#define TARVEL_SEAM_H

#include <stddef.h>
#include <stdint.h>

// Codes for what every host says alike.
static const int SEAM_MISSING = -1;      // no such name
static const int SEAM_EXISTS = -2;       // the name is taken (making new)
static const int SEAM_NOT_FOLDER = -3;   // a link, or no folder, where a folder was asked
static const int SEAM_NOT_REGULAR = -4;  // a link, a folder, a FIFO or a device where a file was asked
static const int SEAM_NOT_MOUNTED = -5;  // nothing mounted at the share (it is missing, or the root's)
static const int SEAM_TOO_LONG = -6;     // a path longer than SEAM_PATH_ROOM

static const intptr_t SEAM_CLOSED = -1;
static const size_t SEAM_PATH_ROOM = 4096;

// A folder or file held open: the host's descriptor or handle, and its path
// as the host writes it (SHARE/HOST/StartLog.txt, \\server\share\HOST\...),
// which the messages name and the Windows side opens by.
struct Seam_Handle {
	intptr_t nHandle;  // SEAM_CLOSED when none
	char szPath[SEAM_PATH_ROOM];
};

// What Seam_Look finds at a name.
static const int SEAM_FILE = 0, SEAM_FOLDER = 1, SEAM_LINK = 2, SEAM_OTHER = 3;

// The share's folder, as the admin named it, never made here.
// SEAM_NOT_MOUNTED when it is missing or, on Linux, on the root's file
// system: the share is down or the machine off the network.
int Seam_Open_Share(const char *pszShare, struct Seam_Handle *pShare);

// The folder pszName inside pIn, made (readable by all, whatever the
// umask) when missing and bMake says so; SEAM_NOT_FOLDER when the name is
// a link, a junction or anything else but a folder.
int Seam_Open_Folder(struct Seam_Handle *pIn, const char *pszName, int bMake, struct Seam_Handle *pFolder);

// The machine's own log, by its local path, for reading: opened without
// waiting (a FIFO is no log) and SEAM_NOT_REGULAR unless a regular file.
// *pnSize: its length now.
int Seam_Open_Log(const char *pszPath, struct Seam_Handle *pLog, unsigned long long *pnSize);

// A file found in pIn, for reading, without following a link: a regular
// file only (and on Windows, one whose final path is inside pIn).
int Seam_Open_File(struct Seam_Handle *pIn, const char *pszName, struct Seam_Handle *pFile, unsigned long long *pnSize);

// A file made new in pIn, for reading and writing: never an existing
// file, link or FIFO (SEAM_EXISTS), readable by all whatever the umask.
int Seam_Make_File(struct Seam_Handle *pIn, const char *pszName, struct Seam_Handle *pFile);

// Up to nWant bytes at nOffset: *pnRead of them, 0 at the end.
int Seam_Read(struct Seam_Handle *pFile, unsigned long long nOffset, char *pBuffer, size_t nWant, size_t *pnRead);

// All nLength bytes, at the end of what this handle wrote.
int Seam_Write(struct Seam_Handle *pFile, const char *pBytes, size_t nLength);

// A file's bytes to the disk; a folder's names, where the file system can
// (a share's client may not: no error then).
int Seam_Flush(struct Seam_Handle *pHandle);

// Each name in the folder but . and .., to Each until it answers nonzero
// (the answer then); 0 at the end.
int Seam_List(struct Seam_Handle *pFolder, int (*Each)(void *pContext, const char *pszName), void *pContext);

// What the name in pIn is, without following a link, and when it was
// last written by the share's clock, in seconds.
int Seam_Look(struct Seam_Handle *pIn, const char *pszName, int *pnKind, long long *pnWritten);

// When a held file was last written, by the share's clock, in seconds.
int Seam_Time(struct Seam_Handle *pFile, long long *pnWritten);

// pszFrom in pFrom renamed to pszTo in pTo, replacing what is there.  A
// share's server may refuse it for a moment while another client has the
// old file open: tried again for a second.
int Seam_Rename(struct Seam_Handle *pFrom, const char *pszFrom, struct Seam_Handle *pTo, const char *pszTo);

// The name in pIn removed: a link itself, never what it leads to; not a folder.
int Seam_Remove(struct Seam_Handle *pIn, const char *pszName);

// Closed, and set SEAM_CLOSED; nothing when already closed.
int Seam_Close(struct Seam_Handle *pHandle);

// Bytes for names no other copy makes: unlikely rather than secret (the
// files are made new), and never waiting for the kernel's entropy, which
// early in a boot may not be there yet.
void Seam_Random(unsigned char *pBytes, size_t nCount, int nTry);

// The path of pszName in pIn, as the host writes it; SEAM_TOO_LONG.
int Seam_Path(const struct Seam_Handle *pIn, const char *pszName, char *pszPath, size_t nRoom);

// The system's words for an error above 0, in one line.
void Seam_Error_Text(int nError, char *pszText, size_t nRoom);
// Whether the error means that a file went from under a handle: on NFS,
// another machine's copy renamed over the one being read.
int Seam_Is_Stale(int nError);

#endif
