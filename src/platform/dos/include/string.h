// The DOS runtime's <string.h>: only what tarvel uses.
#ifndef TARVEL_DOS_STRING_H
#define TARVEL_DOS_STRING_H

#include <stddef.h>

extern "C" {
void *memset(void *pTo, int c, size_t nCount);
void *memcpy(void *pTo, const void *pFrom, size_t nCount);
// Overlap is allowed: when pTo <= pFrom this relies on memcpy copying upwards byte by byte,
// otherwise it copies from the last byte down.
void *memmove(void *pTo, const void *pFrom, size_t nCount);
int memcmp(const void *pA, const void *pB, size_t nCount);
void *memchr(const void *pBlock, int c, size_t nCount);
size_t strlen(const char *psz);
size_t strspn(const char *psz, const char *pszSet);
// With no character of pszSet in psz, the result is strlen(psz), the terminator's index.
size_t strcspn(const char *psz, const char *pszSet);
char *strcpy(char *pszTo, const char *pszFrom);
char *strcat(char *pszTo, const char *pszFrom);
}

#endif
