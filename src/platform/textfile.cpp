// The DOS text-mode rules, the same on every host, over byte-exact I/O.
#include "platform.h"

#include <string.h>

#include "host.h"

// A read at a new position takes a small window, most of it behind the
// position: the log is read backwards from its end, a record at a time.
// Reads that go on where the block ends, forwards or backwards, double
// in size up to the whole block.
static const int WINDOW = HOST_BLOCK < 8192 ? HOST_BLOCK : 8192;
static const int BEHIND = WINDOW - 512;

// The bytes of the file at Block_Pos, for one stream at a time, with a
// NUL behind them so that a span of CRs can be passed over with strspn.
static unsigned char Block[HOST_BLOCK + 1];
static const Dos_File *pBlock_File;
static int64_t nBlock_Pos;
static int nBlock_Len;

static int Load(const Dos_File *File, int64_t nStart, int nCount)
{
	int nGot = Host_Read(File->nHandle, nStart, Block, nCount);

	pBlock_File = File;
	nBlock_Pos = nStart;
	nBlock_Len = nGot > 0 ? nGot : 0;
	Block[nBlock_Len] = '\0';
	return nBlock_Len;
}

// The size of the next read: twice the block when it goes on from the
// block's edge, else a window.
static int Next_Read(const Dos_File *File, int nContiguous)
{
	if (!nContiguous || pBlock_File != File || nBlock_Len == 0)
		return WINDOW;
	return nBlock_Len < HOST_BLOCK / 2 ? 2 * nBlock_Len : HOST_BLOCK;
}

static void Flush(Dos_File *File)
{
	if (File->nPendingLen == 0)
		return;
	if (Host_Append(File->nHandle, File->nSize, File->Pending, File->nPendingLen) == File->nPendingLen) {
		File->nSize += File->nPendingLen;
		File->nAppended += File->nPendingLen;
	} else {
		File->nError = 1;
	}
	File->nPendingLen = 0;
}

// Brings the byte at the read position into the block; gives the number
// of bytes available from there, 0 at the end of the file.
static int Fill(Dos_File *File)
{
	int64_t nOffset = File->nPos - nBlock_Pos;
	int64_t nStart = File->nPos;
	int nContiguous = pBlock_File == File && nOffset == nBlock_Len;

	if (pBlock_File == File && nOffset >= 0 && nOffset < nBlock_Len)
		return nBlock_Len - (int)nOffset;
	if (!nContiguous)
		nStart = File->nPos > BEHIND ? File->nPos - BEHIND : 0;
	Load(File, nStart, Next_Read(File, nContiguous));
	nOffset = File->nPos - nStart;
	return nOffset < nBlock_Len ? nBlock_Len - (int)nOffset : 0;
}

// How many of the nCount bytes at pByte text mode takes as they stand:
// those before the first CR, line end or Ctrl-Z.
static int Plain_Run(const char *pByte, int nCount)
{
	static const char SPECIAL[] = {'\r', '\n', CTRL_Z};
	const void *pFound;

	for (char c : SPECIAL)
		if ((pFound = memchr(pByte, c, (size_t)nCount)) != NULL)
			nCount = (int)((const char *)pFound - pByte);
	return nCount;
}

// Reads text into pBuffer: at most nMax characters, CR dropped, up to a
// Ctrl-Z or the end of the file, and after a line end when nLine is set.
static int Take(Dos_File *File, char *pBuffer, int nMax, int nLine)
{
	int nRead = 0;

	Flush(File);
	while (nRead < nMax && !File->nAtEnd) {
		int nAvailable = Fill(File);
		const char *pByte = (const char *)Block + (File->nPos - nBlock_Pos);
		int nRun;

		if (nAvailable == 0) {
			File->nAtEnd = 1;
			break;
		}
		nRun = Plain_Run(pByte, nAvailable < nMax - nRead ? nAvailable : nMax - nRead);
		memcpy(pBuffer + nRead, pByte, (size_t)nRun);
		nRead += nRun;
		File->nPos += nRun;
		if (nRun == nAvailable || nRead == nMax)
			continue;
		switch (pByte[nRun]) {
		case '\r':  // a span at C library speed; the NUL behind the block ends it
			File->nPos += (int64_t)strspn(pByte + nRun, "\r");
			break;
		case CTRL_Z:
			File->nAtEnd = 1;
			break;
		default:  // the line end
			pBuffer[nRead++] = '\n';
			File->nPos++;
			if (nLine)
				return nRead;
		}
	}
	return nRead;
}

int Dos_Open(Dos_File *File, const char *pszName)
{
	File->pszName = pszName;
	File->nCreated = 0;
	File->nSize = 0;
	File->nPos = 0;
	File->nAtEnd = 0;
	File->nError = 0;
	File->nAppended = 0;
	File->nPendingLen = 0;
	if (pBlock_File == File)
		pBlock_File = NULL;
	return Host_Open(pszName, &File->nHandle, &File->nSize, &File->nCreated);
}

// Measures the file once the lock is had: what other runs appended
// before it counts.
int Dos_Lock(Dos_File *File)
{
	Flush(File);
	return Host_Lock(File->nHandle, &File->nSize);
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
	return Take(File, pBuffer, nCount, 0);
}

int Dos_Gets(Dos_File *File, char *pszBuffer, int nSize)
{
	int nRead;

	if (nSize <= 0)
		return 0;
	nRead = Take(File, pszBuffer, nSize - 1, 1);
	pszBuffer[nRead] = '\0';
	return nRead;
}

int64_t Dos_Find_Back(Dos_File *File, int64_t nFrom, int64_t nBefore, char c)
{
	Flush(File);
	if (nFrom < 0)
		nFrom = 0;
	while (nBefore > nFrom) {
		int64_t nStart;
		int nChunk;

		if (pBlock_File == File && nBefore > nBlock_Pos && nBefore <= nBlock_Pos + nBlock_Len) {
			int64_t nLow = nFrom > nBlock_Pos ? nFrom : nBlock_Pos;
			const unsigned char *pLow = Block + (nLow - nBlock_Pos);
			const void *pFound = memrchr(pLow, c, (size_t)(nBefore - nLow));

			if (pFound != NULL)
				return nLow + ((const unsigned char *)pFound - pLow);
			nBefore = nLow;
			continue;
		}
		nChunk = Next_Read(File, pBlock_File == File && nBefore == nBlock_Pos);
		nStart = nBefore - nFrom > nChunk ? nBefore - nChunk : nFrom;
		if (Load(File, nStart, (int)(nBefore - nStart)) <= 0)
			return -1;
		if (nStart + nBlock_Len < nBefore)  // the file is shorter than it was
			nBefore = nStart + nBlock_Len;
	}
	return -1;
}

const unsigned char *Dos_Span(Dos_File *File, int64_t nPos, int nCount)
{
	int64_t nEnd = nPos + nCount;

	Flush(File);
	if (pBlock_File != File || nPos < nBlock_Pos || nEnd > nBlock_Pos + nBlock_Len) {
		// Searches go backwards: load what lies before the bytes as well,
		// more of it when the block below was just searched.
		int nNear = pBlock_File == File && nEnd > nBlock_Pos && nPos < nBlock_Pos + nBlock_Len;
		int nChunk = Next_Read(File, nNear);
		int64_t nStart = nEnd > nChunk ? nEnd - nChunk : 0;

		Load(File, nStart, (int)(nEnd - nStart));
		if (nEnd > nBlock_Pos + nBlock_Len)
			return NULL;
	}
	return Block + (nPos - nBlock_Pos);
}

int Dos_Text(char *pOut, int nRoom, const char **ppszText)
{
	const char *pszText = *ppszText;
	char *pFill = pOut, *pLast = pOut + nRoom - 1;  // a line end takes two

	for (; *pszText != '\0' && pFill < pLast; pszText++) {
		if (*pszText == '\n')
			*pFill++ = '\r';
		*pFill++ = *pszText;
	}
	*ppszText = pszText;
	return (int)(pFill - pOut);
}

int Dos_Puts(Dos_File *File, const char *pszText)
{
	for (;;) {
		File->nPendingLen += Dos_Text(File->Pending + File->nPendingLen,
		    (int)sizeof File->Pending - File->nPendingLen, &pszText);
		if (*pszText == '\0')
			break;
		Flush(File);
	}
	return File->nError ? -1 : 0;
}

// The close fails when some appended byte did not reach the file, or
// could not be made durable.
int Dos_Close(Dos_File *File)
{
	int nClosed;

	Flush(File);
	if (File->nAppended > 0 && !File->nError &&
	    Host_Sync(File->nHandle, File->nCreated ? File->pszName : NULL) != 0)
		File->nError = 1;
	nClosed = Host_Close(File->nHandle);
	File->nHandle = -1;
	if (pBlock_File == File)
		pBlock_File = NULL;
	return File->nError || nClosed != 0 ? -1 : 0;
}
