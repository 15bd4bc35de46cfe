// The DOS calls the DOS build needs, through INT 21h.  Results: 0 or a
// count for success, -1 (or another negative DOS error) for failure.
#ifndef TARVEL_DOS_H
#define TARVEL_DOS_H

#include <stdint.h>

struct Dos_Clock {
	int nYear, nMonth, nDay, nHour, nMinute, nSecond;
};

extern "C" {
[[noreturn]] void Dos_Exit(int nStatus);
void Dos_Shrink(void);					// our block down to 64 KiB
void Dos_Far_Copy(uint16_t nSegment, char *pTo, unsigned nCount);
void Dos_Read_Clock(Dos_Clock *pClock);
}

int Dos_Open_File(const char *pszName, int nCreate);	// a handle, or -1
int Dos_Close_File(int nHandle);
int32_t Dos_Seek_File(int nHandle, int32_t nOffset, int nWhence);	// the new position, or -1
int Dos_Read_File(int nHandle, void *pBuffer, unsigned nCount);
int Dos_Write_File(int nHandle, const void *pBuffer, unsigned nCount);
int Dos_Lock_Region(int nHandle, uint32_t nOffset, uint32_t nLength, int nUnlock);	// DOS error, 0
int Dos_Commit_File(int nHandle);			// DOS error, 0
int Dos_Duplicate(int nHandle);
int Dos_Exec(const char *pszProgram, const char *pszTail);	// 0 once it ran
void Dos_Wait_Tick(void);				// about 1/18 s

#endif
