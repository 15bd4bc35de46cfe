// What the text layer needs to know of a Windows host.
#ifndef TARVEL_HOST_H
#define TARVEL_HOST_H

#include <stddef.h>

#include "../platform.h"

// The text layer's search buffer: large reads, few system calls.
const int HOST_BLOCK = 256 * 1024;

// The C runtime has no memrchr.
inline void *memrchr(const void *pBlock, int c, size_t nCount)
{
	return Portable_Memrchr(pBlock, c, nCount);
}

#endif
