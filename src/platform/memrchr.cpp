// memrchr for C libraries that lack it.
#include "platform.h"

void *Portable_Memrchr(const void *pBlock, int c, size_t nCount)
{
	const unsigned char *pByte = (const unsigned char *)pBlock + nCount;

	while (nCount-- > 0)
		if (*--pByte == (unsigned char)c)
			return (void *)pByte;
	return NULL;
}
