// What DOS gave tarvel and today's hosts do not: a file stream in DOS
// text mode, and a command processor to run a command line.
#ifndef TARVEL_PLATFORM_H
#define TARVEL_PLATFORM_H

#include <stdint.h>
#include <stdio.h>	// SEEK_SET, SEEK_CUR, SEEK_END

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
	intptr_t nHandle;	// host file handle
	int64_t nSize;		// length of the file as this stream knows it
	int64_t nPos;		// read position
	int nAtEnd;		// end of text met; cleared by repositioning
	int nError;		// some appended byte did not reach the file
	int64_t nBlockPos;	// file position of Block[0]
	int nBlockLen;		// bytes of Block that hold file data
	int nPendingLen;	// appended bytes not yet written
	char Pending[512];
	unsigned char Block[1024 * 1024];
};

// The stream calls.  Integer results: 0 for success, -1 for failure,
// or a count of characters.
int Dos_Open(Dos_File *File, const char *pszName);
int Dos_Seek(Dos_File *File, int64_t nOffset, int nWhence);
int64_t Dos_Tell(Dos_File *File);
void Dos_Rewind(Dos_File *File);
int Dos_Read(Dos_File *File, char *pBuffer, int nCount);
int Dos_Gets(Dos_File *File, char *pszBuffer, int nSize);
int Dos_Puts(Dos_File *File, const char *pszText);
// Where the last byte c at a position from nFrom up to nBefore lies, or
// -1: a search of the bytes on disk, read in large blocks, that leaves
// the read position as it is.
int64_t Dos_Find_Back(Dos_File *File, int64_t nBefore, int64_t nFrom, char c);
int Dos_Close(Dos_File *File);

// Byte-exact file access, one implementation per host.  Host_Append writes
// all nCount bytes at the end of the file in one write, or fails leaving
// none of them there.
int Host_Open(const char *pszName, intptr_t *pnHandle, int64_t *pnSize);
int Host_Read(intptr_t nHandle, int64_t nPos, void *pBuffer, int nCount);
int Host_Append(intptr_t nHandle, const void *pBuffer, int nCount);
int Host_Close(intptr_t nHandle);

// Writes a message to standard output as it stands, unbuffered, so that
// it comes before anything a command started later writes.
void Console_Write(const char *pszText);

// Runs one command line through the host's command processor, as
// "PROCESSOR /c LINE", and waits for it.  0 once the processor started;
// what the command itself did is not examined.
int Run_Command(const char *pszLine);

#endif
