// Where the running program lives, on Linux.
#ifndef TARVEL_SELF_H
#define TARVEL_SELF_H

#include <stddef.h>

// The folder of the running program, with its trailing "/", into pszPath;
// 0, or -1 when it cannot be found or does not fit nSize.
int Program_Folder(char *pszPath, size_t nSize);

#endif
