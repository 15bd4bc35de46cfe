// The DOS calls the DOS build needs, through INT 21h.  Results: 0 or a
// count for success, -1 (or another negative DOS error) for failure.
#ifndef TARVEL_DOS_H
#define TARVEL_DOS_H

#include <stdint.h>

struct Wall_Clock {
	int nYear, nMonth, nDay, nHour, nMinute, nSecond;
};

extern "C" {
[[noreturn]] void Int21_Exit(int nStatus);
void Int21_Shrink(void);  // our block down to 64 KiB
void Far_Copy(uint16_t nSegment, char *pTo, unsigned nCount);
void Int21_Read_Clock(Wall_Clock *pClock);
}

int Int21_Open(const char *pszName, int nCreate);  // a handle, or -1
int Int21_Close(int nHandle);
int32_t Int21_Seek(int nHandle, int32_t nOffset, int nWhence);  // the new position, or -1
int Int21_Read(int nHandle, void *pBuffer, unsigned nCount);
int Int21_Write(int nHandle, const void *pBuffer, unsigned nCount);
int Int21_Lock(int nHandle, uint32_t nOffset, uint32_t nLength, int nUnlock);  // DOS error, 0
int Int21_Commit(int nHandle);                                                 // DOS error, 0
int Int21_Duplicate(int nHandle);
int Int21_Exec(const char *pszProgram, const char *pszTail);  // 0 once it ran
void Wait_Tick(void);                                         // about 1/18 s

#endif
