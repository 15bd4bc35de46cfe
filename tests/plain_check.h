// The same-day check as a plain scan: every record from the end, one line
// read from each, until a line holds the tag.  What Check must agree with.
#ifndef TARVEL_TEST_PLAIN_CHECK_H
#define TARVEL_TEST_PLAIN_CHECK_H

#include <string.h>

#include "tarvel.h"

inline int PlainCheck(Dos_File *File, const char *Write_Buffer1, char *Read_Buffer)
{
	int64_t nLength = File_Length(File);
	if (Dos_Read(File, Read_Buffer, MIN_CONTENT) < MIN_CONTENT)
		return -1;
	for (int64_t nFlag = 1; nFlag * RECORD_SIZE <= nLength; nFlag++) {
		Dos_Seek(File, -nFlag * RECORD_SIZE, SEEK_END);
		if (Dos_Gets(File, Read_Buffer, RECORD_SIZE) == 0 || !LookForTag(Read_Buffer, TAG))
			continue;
		return strncmp(Read_Buffer, Write_Buffer1, DAY_KEY) == 0;
	}
	return -1;
}

#endif
