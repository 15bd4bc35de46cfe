// The small runtime of the DOS build: start-up, the few C library
// functions tarvel uses, the clock, and 64-bit division for 16-bit code.
//
// tarvel.com is a tiny-model program: code, data and stack share the one
// segment DOS loads it into, at offset 0x100 behind the PSP.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "dos.h"

extern "C" {
int main(int argc, char *argv[], char *envp[]);
extern char __bss_start[], __bss_end[];
}

// The command tail at PSP:80h is at most 127 characters.
static char Tail[130];
static char *Argv[66];
// The environment, copied from its own segment, for getenv.
static char Environment[1024];

// The command tail split at blanks into argv, as the C runtimes of DOS did.
static int Split_Tail(void)
{
	const unsigned char *pTail = (const unsigned char *)0x80;
	int nLength = pTail[0] < 127 ? pTail[0] : 127;
	int argc = 1, i;

	memcpy(Tail, pTail + 1, (size_t)nLength);
	Tail[nLength] = '\0';
	Argv[0] = (char *)"TARVEL";
	for (i = 0; i < nLength && argc < 65;) {
		while (i < nLength && (Tail[i] == ' ' || Tail[i] == '\t' || Tail[i] == '\r'))
			Tail[i++] = '\0';
		if (i < nLength)
			Argv[argc++] = Tail + i;
		while (i < nLength && Tail[i] != ' ' && Tail[i] != '\t' && Tail[i] != '\r')
			i++;
	}
	if (i < (int)sizeof Tail)
		Tail[i] = '\0';
	Argv[argc] = NULL;
	return argc;
}

extern "C" [[noreturn]] void Program_Start(void)
{
	memset(__bss_start, 0, (size_t)(__bss_end - __bss_start));
	Int21_Shrink();
	Far_Copy(*(const uint16_t *)0x2C, Environment, sizeof Environment - 2);
	Environment[sizeof Environment - 2] = Environment[sizeof Environment - 1] = '\0';
	exit(main(Split_Tail(), Argv, NULL));
}

extern "C" {

void exit(int nStatus)
{
	Int21_Exit(nStatus);
}

char *getenv(const char *pszName)
{
	size_t nName = strlen(pszName);
	char *p = Environment;

	for (; *p != '\0'; p += strlen(p) + 1)
		if (memcmp(p, pszName, nName) == 0 && p[nName] == '=')
			return p + nName + 1;
	return NULL;
}

void *memset(void *pTo, int c, size_t nCount)
{
	unsigned char *p = (unsigned char *)pTo;
	while (nCount-- > 0)
		*p++ = (unsigned char)c;
	return pTo;
}

void *memcpy(void *pTo, const void *pFrom, size_t nCount)
{
	unsigned char *p = (unsigned char *)pTo;
	const unsigned char *q = (const unsigned char *)pFrom;
	while (nCount-- > 0)
		*p++ = *q++;
	return pTo;
}

void *memmove(void *pTo, const void *pFrom, size_t nCount)
{
	unsigned char *p = (unsigned char *)pTo;
	const unsigned char *q = (const unsigned char *)pFrom;
	if (p <= q)
		return memcpy(pTo, pFrom, nCount);
	while (nCount-- > 0)
		p[nCount] = q[nCount];
	return pTo;
}

int memcmp(const void *pA, const void *pB, size_t nCount)
{
	const unsigned char *p = (const unsigned char *)pA, *q = (const unsigned char *)pB;
	for (; nCount > 0; nCount--, p++, q++)
		if (*p != *q)
			return *p < *q ? -1 : 1;
	return 0;
}

void *memchr(const void *pBlock, int c, size_t nCount)
{
	const unsigned char *p = (const unsigned char *)pBlock;
	for (; nCount > 0; nCount--, p++)
		if (*p == (unsigned char)c)
			return (void *)p;
	return NULL;
}

size_t strlen(const char *psz)
{
	const char *p = psz;
	while (*p != '\0')
		p++;
	return (size_t)(p - psz);
}

// The length of the run at psz of characters in pszSet (nIn set) or not
// in it.
static size_t Span(const char *psz, const char *pszSet, int nIn)
{
	size_t n = 0;
	for (; psz[n] != '\0'; n++) {
		const char *s = pszSet;
		while (*s != '\0' && *s != psz[n])
			s++;
		if ((*s != '\0') != nIn)
			break;
	}
	return n;
}

size_t strspn(const char *psz, const char *pszSet)
{
	return Span(psz, pszSet, 1);
}

size_t strcspn(const char *psz, const char *pszSet)
{
	return Span(psz, pszSet, 0);
}

char *strcpy(char *pszTo, const char *pszFrom)
{
	return (char *)memcpy(pszTo, pszFrom, strlen(pszFrom) + 1);
}

char *strcat(char *pszTo, const char *pszFrom)
{
	strcpy(pszTo + strlen(pszTo), pszFrom);
	return pszTo;
}

// 64-bit division, which the compiler calls for the 64-bit positions;
// the 32-bit libgcc is not 16-bit code.
uint64_t __udivmoddi4(uint64_t nNumerator, uint64_t nDenominator, uint64_t *pnRemainder)
{
	uint64_t nQuotient = 0, nRemainder = 0;
	int i;

	for (i = 63; i >= 0; i--) {
		nRemainder = (nRemainder << 1) | ((nNumerator >> i) & 1);
		if (nRemainder >= nDenominator) {
			nRemainder -= nDenominator;
			nQuotient |= (uint64_t)1 << i;
		}
	}
	if (pnRemainder != NULL)
		*pnRemainder = nRemainder;
	return nQuotient;
}

uint64_t __udivdi3(uint64_t a, uint64_t b) { return __udivmoddi4(a, b, NULL); }

uint64_t __umoddi3(uint64_t a, uint64_t b)
{
	uint64_t r;
	__udivmoddi4(a, b, &r);
	return r;
}

int64_t __divdi3(int64_t a, int64_t b)
{
	int nNegative = (a < 0) != (b < 0);
	uint64_t q = __udivmoddi4(a < 0 ? -(uint64_t)a : (uint64_t)a, b < 0 ? -(uint64_t)b : (uint64_t)b, NULL);
	return nNegative ? -(int64_t)q : (int64_t)q;
}

int64_t __divmoddi4(int64_t a, int64_t b, int64_t *pnRemainder)
{
	int64_t q = __divdi3(a, b);
	if (pnRemainder != NULL)
		*pnRemainder = a - q * b;
	return q;
}

int64_t __moddi3(int64_t a, int64_t b)
{
	uint64_t r;
	__udivmoddi4(a < 0 ? -(uint64_t)a : (uint64_t)a, b < 0 ? -(uint64_t)b : (uint64_t)b, &r);
	return a < 0 ? -(int64_t)r : (int64_t)r;
}

}  // extern "C"

// Dates: days since 1970-01-01 of a civil date and back (the Gregorian
// calendar); DOS dates run from 1980 to 2107.
static long Days_From_Civil(long y, int m, int d)
{
	long nYears, nDays;

	y -= m <= 2;
	nYears = y - 1600;  // DOS dates are well past 1600, a leap-cycle start
	nDays = nYears * 365 + nYears / 4 - nYears / 100 + nYears / 400;
	nDays += (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
	return nDays - 135080;  // 1600-03-01 to 1970-01-01
}

extern "C" time_t time(time_t *pnTime)
{
	Wall_Clock Now;
	time_t nTime;

	Int21_Read_Clock(&Now);
	nTime = (time_t)Days_From_Civil(Now.nYear, Now.nMonth, Now.nDay) * 86400 +
	    Now.nHour * 3600L + Now.nMinute * 60 + Now.nSecond;
	if (pnTime != NULL)
		*pnTime = nTime;
	return nTime;
}

extern "C" struct tm *localtime(const time_t *pnTime)
{
	static struct tm Broken;
	long nDays = (long)(*pnTime / 86400), nSeconds = (long)(*pnTime % 86400);
	long z = nDays + 135080, nEra, nDoe, nYoe, nDoy, nMp;

	if (*pnTime < 0)
		return NULL;
	// Back from days, in 400-year cycles from 1600-03-01.
	nEra = z / 146097;
	nDoe = z - nEra * 146097;
	nYoe = (nDoe - nDoe / 1460 + nDoe / 36524 - nDoe / 146096) / 365;
	nDoy = nDoe - (365 * nYoe + nYoe / 4 - nYoe / 100);
	nMp = (5 * nDoy + 2) / 153;
	Broken.tm_mday = (int)(nDoy - (153 * nMp + 2) / 5 + 1);
	Broken.tm_mon = (int)(nMp < 10 ? nMp + 2 : nMp - 10);
	Broken.tm_year = (int)(1600 + nEra * 400 + nYoe + (Broken.tm_mon <= 1)) - 1900;
	Broken.tm_wday = (int)((nDays % 7 + 11) % 7);  // 1970-01-01 was a Thursday
	Broken.tm_hour = (int)(nSeconds / 3600);
	Broken.tm_min = (int)(nSeconds / 60 % 60);
	Broken.tm_sec = (int)(nSeconds % 60);
	Broken.tm_yday = 0;
	Broken.tm_isdst = 0;
	return &Broken;
}
