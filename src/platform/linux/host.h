// What the text layer needs to know of the Linux host.
#ifndef TARVEL_HOST_H
#define TARVEL_HOST_H

// The text layer's search buffer: large reads, few system calls.
const int HOST_BLOCK = 256 * 1024;

#endif
