// What DOS gave tarvel and today's hosts do not: a file stream in DOS
// text mode, and a command processor to run a command line.
//
// textfile.cpp, the stream, is the same on every host.  It runs over the
// Host_ calls, which each of the three hosts implements in its own folder
// beside this header, with that host's constants in its host.h: linux/
// (open-file-description locks, fallocate, /proc/self/exe), win32/ (the
// Win32 API), and dos/ (INT 21h, with the small runtime the DOS build
// carries in place of a C library).
#ifndef TARVEL_PLATFORM_H
#define TARVEL_PLATFORM_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>  // SEEK_SET, SEEK_CUR, SEEK_END

// Where DOS text ends.
const char CTRL_Z = 0x1A;

// The most bytes one append hands the host: more than a run writes.
const int APPEND_MAX = 512;

// A file opened for reading and appending in DOS text mode.
//
// Writing turns each "\n" into CR LF; nothing else is altered, and every
// write lands at the end of the file whatever the read position.  What a
// run appends is held back and reaches the file in one write at close, so
// runs started together never interleave parts of their lines.
//
// Reading drops every CR byte and stops at a Ctrl-Z as at the end of the
// file, until the stream is repositioned.  Positions are bytes on disk.
struct Dos_File {
	intptr_t nHandle;     // host file handle
	const char *pszName;  // as opened
	int nCreated;         // the open created the file
	int64_t nSize;        // length of the file, as last measured
	int64_t nPos;         // read position
	int nAtEnd;           // end of text met; cleared by repositioning
	int nError;           // some appended byte did not reach the file
	int nAppended;        // bytes appended since the open
	int nPendingLen;      // appended bytes not yet written
	char Pending[APPEND_MAX];
};

// The stream calls.  Integer results: 0 for success, -1 for failure,
// or a count of characters.
int Dos_Open(Dos_File *File, const char *pszName);
int Dos_Lock(Dos_File *File);
int Dos_Seek(Dos_File *File, int64_t nOffset, int nWhence);
int64_t Dos_Tell(Dos_File *File);
void Dos_Rewind(Dos_File *File);
int Dos_Read(Dos_File *File, char *pBuffer, int nCount);
int Dos_Gets(Dos_File *File, char *pszBuffer, int nSize);
int Dos_Puts(Dos_File *File, const char *pszText);
int Dos_Close(Dos_File *File);

// Text as DOS stores it, each line end as CR LF: as much of *ppszText as
// nRoom bytes at pOut take, whole characters only.  Moves *ppszText past
// it and gives the bytes filled.  For the log and for the consoles of
// hosts that want CR LF.
int Dos_Text(char *pOut, int nRoom, const char **ppszText);

// The bytes on disk as they stand, for searching the log backwards without
// reading it as text; neither call moves the read position.
//
// Dos_Span gives the nCount bytes at nPos in memory, or NULL when they
// cannot be read; they stay valid until the next call on the stream.
// Dos_Find_Back gives where the last byte c at a position from nFrom up to
// nBefore lies, or -1.
const unsigned char *Dos_Span(Dos_File *File, int64_t nPos, int nCount);
int64_t Dos_Find_Back(Dos_File *File, int64_t nFrom, int64_t nBefore, char c);

// Byte-exact file access, one implementation per host.
//
// Host_Open opens a file for reading and appending, creating it when it is
// missing, and gives its length; it refuses what cannot hold a log (a
// folder, a FIFO, a socket).  Host_Lock takes the lock that runs on one
// log share, waiting at most LOCK_WAIT_MS, and measures the file again;
// without the lock it still measures and gives -1.  Host_Append writes
// nCount bytes, at most APPEND_MAX, at the end of a file nSize long, all
// of them or none.  Host_Sync makes what was appended durable, and when
// pszCreated names the file the open created, that file's folder too.
int Host_Open(const char *pszName, intptr_t *pnHandle, int64_t *pnSize, int *pnCreated);
int Host_Lock(intptr_t nHandle, int64_t *pnSize);
int Host_Read(intptr_t nHandle, int64_t nPos, void *pBuffer, int nCount);
int Host_Append(intptr_t nHandle, int64_t nSize, const void *pBuffer, int nCount);
int Host_Sync(intptr_t nHandle, const char *pszCreated);
int Host_Close(intptr_t nHandle);

// How long a run waits for the lock before it logs its start without it.
const int LOCK_WAIT_MS = 10000;

// The pauses between tries for the lock: the first short, as a run on a
// local disk holds it for a moment; each twice the one before, up to the
// longest, so that runs waiting on a share do not flood its server with
// tries and slow the one that holds the lock.
const int LOCK_PAUSE_MS = 5;
const int LOCK_PAUSE_MOST_MS = 20;
inline int Next_Pause(int nPause)
{
	return nPause * 2 < LOCK_PAUSE_MOST_MS ? nPause * 2 : LOCK_PAUSE_MOST_MS;
}

// The lock is one byte that no log on a FAT disk reaches: the last one a
// 32-bit offset names, behind the largest file FAT allows (4 GiB - 1
// bytes).  Every host, DOS included, can take it, and where locks are
// mandatory, readers of the log are not kept waiting.
const uint32_t LOCK_OFFSET = 0xFFFFFFFFu;

// memrchr, for hosts whose C library lacks it.
void *Portable_Memrchr(const void *pBlock, int c, size_t nCount);

// What a host sets up before a run, once.  Envp is the environment the
// program was started with, which a command inherits.
void Host_Start(char *envp[]);

// Writes a message to standard output as it stands, unbuffered, so that
// it comes before anything a command started later writes.
void Console_Write(const char *pszText);

// Runs one command line through the host's command processor, as
// "PROCESSOR /c LINE", and waits for it.  0 once the processor started;
// what the command itself did is not examined.
int Run_Command(const char *pszLine);

#endif
