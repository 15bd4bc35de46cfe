// The DOS runtime's <stdlib.h>: only what tarvel uses.
#ifndef TARVEL_DOS_STDLIB_H
#define TARVEL_DOS_STDLIB_H

#include <stddef.h>

extern "C" {
[[noreturn]] void exit(int nStatus);
char *getenv(const char *pszName);
}

#endif
