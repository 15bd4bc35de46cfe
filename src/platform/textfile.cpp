// The DOS text-mode rules, the same on every host, over byte-exact I/O.
#include "platform.h"

static const unsigned char CTRL_Z = 0x1A;

// A refill keeps most of the block behind the position: the log is read
// backwards from its end, one record at a time.
static const int BEHIND = (int)sizeof(((Dos_File *)0)->Block) - 4096;

static void Flush(Dos_File *File)
{
	int nDone = 0;

	while (nDone < File->nPendingLen) {
		int nWritten = Host_Append(File->nHandle, File->Pending + nDone,
		    File->nPendingLen - nDone);
		if (nWritten <= 0) {
			File->nError = 1;
			break;
		}
		nDone += nWritten;
		File->nSize += nWritten;
	}
	File->nPendingLen = 0;
}

// Brings the byte at the read position into the block; gives the number
// of bytes available from there, 0 at the end of the file.
static int Fill(Dos_File *File)
{
	int64_t nOffset = File->nPos - File->nBlockPos;
	int64_t nStart = File->nPos;
	int nGot;

	if (nOffset >= 0 && nOffset < File->nBlockLen)
		return File->nBlockLen - (int)nOffset;
	if (nOffset != File->nBlockLen || File->nBlockLen == 0)
		nStart = File->nPos > BEHIND ? File->nPos - BEHIND : 0;
	nGot = Host_Read(File->nHandle, nStart, File->Block,
	    (int)sizeof File->Block);
	File->nBlockPos = nStart;
	File->nBlockLen = nGot > 0 ? nGot : 0;
	nOffset = File->nPos - nStart;
	return nOffset < File->nBlockLen ? File->nBlockLen - (int)nOffset : 0;
}

// The next character as text mode delivers it, or -1 at the end of the text.
static int Next(Dos_File *File)
{
	unsigned char c;

	for (;;) {
		if (File->nAtEnd)
			return -1;
		if (Fill(File) == 0) {
			File->nAtEnd = 1;
			return -1;
		}
		c = File->Block[File->nPos - File->nBlockPos];
		if (c == CTRL_Z) {
			File->nAtEnd = 1;
			return -1;
		}
		File->nPos++;
		if (c != '\r')
			return c;
	}
}

int Dos_Open(Dos_File *File, const char *pszName)
{
	File->nPos = 0;
	File->nAtEnd = 0;
	File->nError = 0;
	File->nBlockPos = 0;
	File->nBlockLen = 0;
	File->nPendingLen = 0;
	return Host_Open(pszName, &File->nHandle, &File->nSize);
}

int Dos_Seek(Dos_File *File, int64_t nOffset, int nWhence)
{
	int64_t nBase = 0;

	Flush(File);
	if (nWhence == SEEK_CUR)
		nBase = File->nPos;
	else if (nWhence == SEEK_END)
		nBase = File->nSize;
	else if (nWhence != SEEK_SET)
		return -1;
	if (nOffset < -nBase)
		return -1;
	File->nPos = nBase + nOffset;
	File->nAtEnd = 0;
	return 0;
}

int64_t Dos_Tell(Dos_File *File)
{
	return File->nPos;
}

void Dos_Rewind(Dos_File *File)
{
	Dos_Seek(File, 0, SEEK_SET);
}

int Dos_Read(Dos_File *File, char *pBuffer, int nCount)
{
	int nRead = 0;
	int c;

	Flush(File);
	while (nRead < nCount && (c = Next(File)) >= 0)
		pBuffer[nRead++] = (char)c;
	return nRead;
}

int Dos_Gets(Dos_File *File, char *pszBuffer, int nSize)
{
	int nRead = 0;
	int c;

	if (nSize <= 0)
		return 0;
	Flush(File);
	while (nRead < nSize - 1 && (c = Next(File)) >= 0) {
		pszBuffer[nRead++] = (char)c;
		if (c == '\n')
			break;
	}
	pszBuffer[nRead] = '\0';
	return nRead;
}

int Dos_Puts(Dos_File *File, const char *pszText)
{
	for (; *pszText != '\0'; pszText++) {
		if (File->nPendingLen + 2 > (int)sizeof File->Pending)
			Flush(File);
		if (*pszText == '\n')
			File->Pending[File->nPendingLen++] = '\r';
		File->Pending[File->nPendingLen++] = *pszText;
	}
	return File->nError ? -1 : 0;
}

int Dos_Close(Dos_File *File)
{
	int nClosed;

	Flush(File);
	nClosed = Host_Close(File->nHandle);
	File->nHandle = -1;
	return File->nError || nClosed != 0 ? -1 : 0;
}
