// What the text layer needs to know of the DOS host.
#ifndef TARVEL_HOST_H
#define TARVEL_HOST_H

#include <stddef.h>

#include "../platform.h"

// The search buffer: the whole program lives in one 64 KiB segment.
const int HOST_BLOCK = 4096;

// The runtime has no memrchr.
inline void *memrchr(const void *pBlock, int c, size_t nCount)
{
	return Portable_Memrchr(pBlock, c, nCount);
}

#endif
