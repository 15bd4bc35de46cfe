// copylog: copies a machine's start log whole into its own folder on a
// share that a central host reads.
//
//	copylog LOG SHARE HOST
//	copylog --help
//
// Writes SHARE/HOST/StartLog.txt, making the folder HOST when it is
// missing.  Every machine of a fleet can write the share, so nothing there
// is trusted: the folder HOST is opened without following a link and all
// else is done relative to it; the copy goes to a temporary file of its
// own, made new (never an existing file, link or FIFO), is synced and
// renamed over the old copy, so a reader finds the old copy or the new
// one, never part of one.  It copies a regular file only, as long as it
// was when opened; a log that shrinks meanwhile fails.  The old copy is
// replaced when this log begins with it; a longer copy that begins with
// this log is a newer copy of it, and stays.  Any other old copy (the log
// began afresh: a reinstall, a new disk, a clone of the same name) is
// set aside first, as a file of its own in SHARE/HOST/earlier/, made new
// and synced before the rename; set-aside files the new copy begins with
// are removed, and 16 at most are kept.  On any failure the temporary
// file is removed and the old copy stays; those of copies killed before
// their rename are removed by the next copy once a minute old.  The copy
// itself is copy/copy.cpp's, which the Windows service runs too.
//
// When nothing is mounted at SHARE (it is missing, or on the root's file
// system: the share is down, the machine off the network) it writes
// nothing there and exits 0: that is the share's failure, not the copy's.
// The log is only read.  Exit status: 0 when copied (the old copy set
// aside or not), when a newer copy stays, or when nothing is mounted; 1
// otherwise, with a message.
#include <stdio.h>
#include <string.h>

#include "copy/copy.h"
#include "logline.h"

static const char USAGE[] = "usage: copylog LOG SHARE HOST\n";

static const char HELP_TEXT[] =
    "\n"
    "Copies LOG whole to SHARE/HOST/%s, making the folder HOST when it\n"
    "is missing: to a temporary file %s*%s beside the old copy first,\n"
    "synced, then renamed over it.  A longer copy that begins with LOG stays.\n"
    "Any other old copy that LOG does not begin with is kept first in\n"
    "SHARE/HOST/%s/ as %s*%s, %d at most.  When nothing is mounted\n"
    "at SHARE it writes nothing and exits 0.\n"
    "Exit status: 0 when copied or nothing is mounted, 1 otherwise.\n";

static struct Copy_Job Job;

int main(int argc, char *argv[])
{
	if (argc == 2 && strcmp(argv[1], "--help") == 0) {
		fputs(USAGE, stdout);
		printf(HELP_TEXT, LOG_NAME, COPY_PREFIX, COPY_TEMPORARY_SUFFIX, COPY_EARLIER_FOLDER, COPY_PREFIX,
		    COPY_SET_ASIDE_SUFFIX, COPY_EARLIER_MOST);
		return fflush(stdout) == 0 && !ferror(stdout) ? 0 : 1;
	}
	if (argc != 4) {
		fputs(USAGE, stderr);
		return 1;
	}
	Job.pszLog = argv[1];
	Job.pszShare = argv[2];
	Job.pszHost = argv[3];
	switch (Copy_Log(&Job)) {
	case COPY_COPIED: return 0;
	case COPY_NEWER_STAYS:
		fprintf(stderr, "copylog: %s is longer and begins with this log: it stays\n", Job.szCopy);
		return 0;
	case COPY_SET_ASIDE:
		fprintf(stderr, "copylog: %s did not begin with this log: set aside as %s\n", Job.szCopy, Job.szSetAside);
		return 0;
	case COPY_NOT_MOUNTED:
		fprintf(stderr, "copylog: nothing is mounted at %s: nothing copied\n", Job.pszShare);
		return 0;
	default: fprintf(stderr, "copylog: %s: %s\n", Job.szFailed, Job.szReason); return 1;
	}
}
