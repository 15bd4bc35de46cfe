// The DOS text-mode rules, the same on every host, over byte-exact I/O.
#include "platform.h"

#include <string.h>

static const unsigned char CTRL_Z = 0x1A;

// An ordinary refill reads a small window, most of it behind the position:
// the log is read backwards from its end, one record at a time.  Searches
// fill the whole block.
static const int WINDOW = 8 * 1024;
static const int BEHIND = WINDOW - 512;
static const int BLOCK = (int)sizeof(((Dos_File *)0)->Block);

// Longer searches go to the C library, whose first call costs more than
// a short search by hand.
static const int SHORT_SEARCH = 512;

// Word-at-a-time tests: a word has a byte below n when
// (word - ONES * n) & ~word & HIGHS is not 0.
static const uint64_t ONES = 0x0101010101010101ULL;
static const uint64_t HIGHS = 0x8080808080808080ULL;

static void Flush(Dos_File *File)
{
	if (File->nPendingLen == 0)
		return;
	if (Host_Append(File->nHandle, File->Pending, File->nPendingLen) == File->nPendingLen)
		File->nSize += File->nPendingLen;
	else
		File->nError = 1;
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
	nGot = Host_Read(File->nHandle, nStart, File->Block, WINDOW);
	File->nBlockPos = nStart;
	File->nBlockLen = nGot > 0 ? nGot : 0;
	nOffset = File->nPos - nStart;
	return nOffset < File->nBlockLen ? File->nBlockLen - (int)nOffset : 0;
}

// Reads text into pBuffer: at most nMax characters, CR dropped, up to a
// Ctrl-Z or the end of the file, and after a line end when nLine is set.
static int Take(Dos_File *File, char *pBuffer, int nMax, int nLine)
{
	int nRead = 0;

	Flush(File);
	while (nRead < nMax && !File->nAtEnd) {
		int nAvailable = Fill(File);
		const unsigned char *pByte = File->Block + (File->nPos - File->nBlockPos);
		int i;

		if (nAvailable == 0) {
			File->nAtEnd = 1;
			break;
		}
		if (nAvailable > nMax - nRead)	// CR aside, a byte gives a character
			nAvailable = nMax - nRead;
		i = 0;
		while (i < nAvailable) {
			unsigned char c;
			uint64_t nWord;

			// Eight bytes at a time while none lies below a space.
			if (i + 8 <= nAvailable) {
				memcpy(&nWord, pByte + i, 8);
				if (((nWord - ONES * 0x20) & ~nWord & HIGHS) == 0) {
					memcpy(pBuffer + nRead, pByte + i, 8);
					nRead += 8;
					i += 8;
					continue;
				}
			}
			c = pByte[i++];
			if (c == CTRL_Z) {
				File->nAtEnd = 1;
				File->nPos += i - 1;
				return nRead;
			}
			if (c == '\r')
				continue;
			pBuffer[nRead++] = (char)c;
			if (c == '\n' && nLine) {
				File->nPos += i;
				return nRead;
			}
		}
		File->nPos += i;
	}
	return nRead;
}

// The last c in pBlock[0 .. nEnd), or -1.  Eight bytes at a time: a word
// holds c when the word XOR c in every byte has a byte below 1.
static int Search_Back(const unsigned char *pBlock, int nEnd, unsigned char c)
{
	const uint64_t nPattern = ONES * c;
	int i = nEnd;

	while (i >= 8) {
		uint64_t nWord;
#if defined(__GLIBC__)
		if (nEnd - i >= SHORT_SEARCH) {
			const void *pFound = memrchr(pBlock, c, (size_t)i);
			return pFound != NULL ? (int)((const unsigned char *)pFound - pBlock) : -1;
		}
#endif
		memcpy(&nWord, pBlock + i - 8, 8);
		nWord ^= nPattern;
		if (((nWord - ONES) & ~nWord & HIGHS) != 0)
			break;
		i -= 8;
	}
	while (i > 0)
		if (pBlock[--i] == c)
			return i;
	return -1;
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

int64_t Dos_Find_Back(Dos_File *File, int64_t nBefore, int64_t nFrom, char c)
{
	int nChunk = WINDOW;	// doubles with each refill, up to the block

	Flush(File);
	if (nFrom < 0)
		nFrom = 0;
	while (nBefore > nFrom) {
		int64_t nEnd = nBefore - File->nBlockPos;
		int64_t nLow = nFrom - File->nBlockPos;
		int64_t nStart;
		int nGot, nFound;

		if (nEnd > 0 && nEnd <= File->nBlockLen) {
			if (nLow < 0)
				nLow = 0;
			nFound = Search_Back(File->Block + nLow, (int)(nEnd - nLow), (unsigned char)c);
			if (nFound >= 0)
				return File->nBlockPos + nLow + nFound;
			nBefore = File->nBlockPos + nLow;
			continue;
		}
		nStart = nBefore > nChunk ? nBefore - nChunk : 0;
		nGot = Host_Read(File->nHandle, nStart, File->Block, (int)(nBefore - nStart));
		nChunk = nChunk < BLOCK / 2 ? nChunk * 2 : BLOCK;
		File->nBlockPos = nStart;
		File->nBlockLen = nGot > 0 ? nGot : 0;
		if (nGot <= 0)
			return -1;
		if (nStart + nGot < nBefore)	// the file is shorter than it was
			nBefore = nStart + nGot;
	}
	return -1;
}

int Dos_Puts(Dos_File *File, const char *pszText)
{
	char *pOut = File->Pending + File->nPendingLen;
	char *pEnd = File->Pending + sizeof File->Pending - 1;

	for (; *pszText != '\0'; pszText++) {
		if (pOut >= pEnd) {
			File->nPendingLen = (int)(pOut - File->Pending);
			Flush(File);
			pOut = File->Pending;
		}
		if (*pszText == '\n')
			*pOut++ = '\r';
		*pOut++ = *pszText;
	}
	File->nPendingLen = (int)(pOut - File->Pending);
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
