// Where the running program lives, on Linux: from /proc/self/exe,
// so a build tree and a moved install prefix both work.
#include "self.h"

#include <string.h>
#include <unistd.h>

int Program_Folder(char *pszPath, size_t nSize)
{
	ssize_t nLength = readlink("/proc/self/exe", pszPath, nSize);
	char *pSlash;

	if (nLength <= 0 || (size_t)nLength >= nSize)
		return -1;
	pszPath[nLength] = '\0';
	if ((pSlash = strrchr(pszPath, '/')) == NULL)
		return -1;
	pSlash[1] = '\0';
	return 0;
}
