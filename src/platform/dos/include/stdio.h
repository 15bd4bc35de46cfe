// The DOS runtime's <stdio.h>: only what tarvel uses.
#ifndef TARVEL_DOS_STDIO_H
#define TARVEL_DOS_STDIO_H

#include <stddef.h>

#define SEEK_SET 0
#define SEEK_CUR 1
#define SEEK_END 2

#endif
