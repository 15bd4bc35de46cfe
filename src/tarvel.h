// tarvel: logs each start of the computer to its start log.
#ifndef TARVEL_H
#define TARVEL_H

#include <time.h>

#include "logline.h"
#include "platform/platform.h"

const int LINE_BUFFER = 80;  // Write_Buffer1 and Read_Buffer
const int MIN_CONTENT = 49;  // characters a log needs before it is scanned

// The run: everything between the start of the program and its exit,
// at the moment nTime.  Gives the exit status.
int Run(time_t nTime, int argc, char *argv[]);

// Start log: line formats and the same-day check.
int Header_Line(char *Write_Buffer1, const struct tm *My_Time);
int Time_Line(char *Write_Buffer1, const struct tm *My_Time);
int Check(Dos_File *File, const char *Write_Buffer1, char *Read_Buffer);
int64_t File_Length(Dos_File *File);
int LookForTag(const char *Read_Buffer, char cFlag);
// Whether a line read from the record at pRecord holds the tag: 1 yes, 0
// no though the record has one, -1 the record has none.  Reads the
// record's RECORD_SIZE bytes.
int Record_Tag(const unsigned char *pRecord);

// Command line: switches and help.
void FlagCheck(int argc, char *argv[]);
[[noreturn]] void Help(void);

#endif
