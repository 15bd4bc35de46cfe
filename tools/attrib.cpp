// attrib: a stand-in for the DOS ATTRIB command on POSIX hosts.
//
//	attrib [+r|-r] [+h|-h] [+s|-s] [+a|-a] FILE
//
// Sets or clears DOS attributes of FILE, or with no attribute given shows
// those set.  They are kept the way Samba and Wine keep DOS attributes on
// Linux: the extended attribute user.DOSATTRIB holding the attribute bits
// as hex text, "0x2" for hidden alone.  Bits already stored that way are
// kept; a value in another form is left alone.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/xattr.h>

#include "ascii.h"

static const char XATTR_NAME[] = "user.DOSATTRIB";

struct Attribute {
	char cLetter;
	unsigned nBit;
};

static const Attribute ATTRIBUTES[] = {
    {'r', 0x01},
    {'h', 0x02},
    {'s', 0x04},
    {'a', 0x20},
};

static int Attribute_Bit(char cLetter, unsigned *pnBit)
{
	size_t i;

	cLetter = Ascii_Lower(cLetter);
	for (i = 0; i < sizeof ATTRIBUTES / sizeof ATTRIBUTES[0]; i++)
		if (ATTRIBUTES[i].cLetter == cLetter) {
			*pnBit = ATTRIBUTES[i].nBit;
			return 0;
		}
	return -1;
}

// The bits of a stored value "0x<hex>" (a trailing NUL allowed), or -1
// when the value has another form.
static long Parse_Bits(const char *pValue, ssize_t nLength)
{
	unsigned long nBits = 0;
	ssize_t i;

	if (nLength > 0 && pValue[nLength - 1] == '\0')
		nLength--;
	if (nLength < 3 || nLength > 10 || pValue[0] != '0' || (pValue[1] != 'x' && pValue[1] != 'X'))
		return -1;
	for (i = 2; i < nLength; i++) {
		char c = pValue[i];
		int nDigit;
		if (c >= '0' && c <= '9')
			nDigit = c - '0';
		else if (c >= 'a' && c <= 'f')
			nDigit = c - 'a' + 10;
		else if (c >= 'A' && c <= 'F')
			nDigit = c - 'A' + 10;
		else
			return -1;
		nBits = nBits * 16 + (unsigned long)nDigit;
	}
	return (long)nBits;
}

static int Failed(const char *pszFile)
{
	if (errno == ENOENT || errno == ENOTDIR)
		printf("File not found - %s\n", pszFile);
	else if (errno == ENOTSUP)
		printf("Cannot keep DOS attributes on this file system - %s\n", pszFile);
	else
		printf("%s - %s\n", strerror(errno), pszFile);
	return 1;
}

int main(int argc, char *argv[])
{
	unsigned nSet = 0, nClear = 0, nBit;
	unsigned long nNew;
	const char *pszFile = NULL;
	char Value[64];
	ssize_t nLength;
	long nBits;
	int nArg;

	for (nArg = 1; nArg < argc; nArg++) {
		const char *pszArg = argv[nArg];
		if ((pszArg[0] == '+' || pszArg[0] == '-') && pszArg[1] != '\0' &&
		    pszArg[2] == '\0' && Attribute_Bit(pszArg[1], &nBit) == 0) {
			if (pszArg[0] == '+')
				nSet |= nBit, nClear &= ~nBit;
			else
				nClear |= nBit, nSet &= ~nBit;
		} else if (pszArg[0] == '+' || pszArg[0] == '-') {
			printf("Invalid switch - %s\n", pszArg);
			return 1;
		} else if (pszFile != NULL) {
			printf("Too many parameters - %s\n", pszArg);
			return 1;
		} else {
			pszFile = pszArg;
		}
	}
	if (pszFile == NULL) {
		fputs("usage: attrib [+r|-r] [+h|-h] [+s|-s] [+a|-a] FILE\n", stdout);
		return 1;
	}

	nLength = getxattr(pszFile, XATTR_NAME, Value, sizeof Value);
	if (nLength >= 0) {
		if ((nBits = Parse_Bits(Value, nLength)) < 0) {
			printf("DOS attributes of %s are kept in another form; left as they are\n", pszFile);
			return 1;
		}
	} else if (errno == ENODATA) {
		nBits = 0;
	} else if (errno == ERANGE) {
		printf("DOS attributes of %s are kept in another form; left as they are\n", pszFile);
		return 1;
	} else {
		return Failed(pszFile);
	}

	if (nSet == 0 && nClear == 0) {
		printf("%c    %c%c%c     %s\n", nBits & 0x20 ? 'A' : ' ',
		    nBits & 0x04 ? 'S' : ' ', nBits & 0x02 ? 'H' : ' ',
		    nBits & 0x01 ? 'R' : ' ', pszFile);
		return 0;
	}
	nNew = ((unsigned long)nBits | nSet) & ~(unsigned long)nClear;
	if (nLength >= 0 && nNew == (unsigned long)nBits)
		return 0;
	if (nNew == 0) {
		if (nLength >= 0 && removexattr(pszFile, XATTR_NAME) != 0)
			return Failed(pszFile);
		return 0;
	}
	snprintf(Value, sizeof Value, "0x%lx", nNew);
	if (setxattr(pszFile, XATTR_NAME, Value, strlen(Value), 0) != 0)
		return Failed(pszFile);
	return 0;
}
