// command: a stand-in for the DOS command processor on POSIX hosts.
//
//	command /c LINE
//
// Splits LINE into blank-separated words.  A first word that names a DOS
// command as <drive>:\windows\command\NAME, with or without .com or .exe
// and in any case, runs the stand-in NAME installed beside this program
// with the other words as its arguments; command exits with its status.
// Anything else is a bad command.  No shell is involved.
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "ascii.h"
#include "platform/linux/self.h"

static const char COMMAND_DIR[] = "\\windows\\command\\";
static const int MAX_LINE = 8191;
static const int MAX_WORDS = 64;

static int Same_Text(const char *pszA, const char *pszB, size_t nCount)
{
	size_t i;

	for (i = 0; i < nCount; i++)
		if (Ascii_Lower(pszA[i]) != Ascii_Lower(pszB[i]))
			return 0;
	return 1;
}

// The stand-in's name for a DOS command path, lower case and without its
// extension, into pszName; -1 when the word names no DOS command.
static int Command_Name(const char *pszWord, char *pszName, size_t nSize)
{
	const size_t nDir = sizeof COMMAND_DIR - 1;
	size_t nLength, i;

	if (!((Ascii_Lower(pszWord[0]) >= 'a' && Ascii_Lower(pszWord[0]) <= 'z') && pszWord[1] == ':'))
		return -1;
	pszWord += 2;
	if (strlen(pszWord) <= nDir || !Same_Text(pszWord, COMMAND_DIR, nDir))
		return -1;
	pszWord += nDir;
	nLength = strlen(pszWord);
	if (nLength > 4 && (Same_Text(pszWord + nLength - 4, ".com", 4) || Same_Text(pszWord + nLength - 4, ".exe", 4)))
		nLength -= 4;
	if (nLength == 0 || nLength >= nSize)
		return -1;
	for (i = 0; i < nLength; i++) {
		char c = Ascii_Lower(pszWord[i]);
		if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
			return -1;
		pszName[i] = c;
	}
	pszName[nLength] = '\0';
	return 0;
}

int main(int argc, char *argv[])
{
	static char Line[MAX_LINE + 1];
	static char Program[PATH_MAX];
	char Name[64];
	char *Words[MAX_WORDS + 1];
	int nWords = 0;
	size_t nLength = 0;
	int nArg;
	char *p;

	if (argc < 2 || !Same_Text(argv[1], "/c", 3)) {
		fputs("usage: command /c LINE\n", stdout);
		return 1;
	}
	for (nArg = 2; nArg < argc; nArg++) {
		size_t nPart = strlen(argv[nArg]);
		if (nLength + nPart + 1 > (size_t)MAX_LINE) {
			fputs("The command line is too long.\n", stdout);
			return 1;
		}
		if (nArg > 2)
			Line[nLength++] = ' ';
		memcpy(Line + nLength, argv[nArg], nPart);
		nLength += nPart;
	}
	Line[nLength] = '\0';

	for (p = strtok(Line, " \t"); p != NULL; p = strtok(NULL, " \t")) {
		if (nWords == MAX_WORDS) {
			fputs("Too many parameters\n", stdout);
			return 1;
		}
		Words[nWords++] = p;
	}
	Words[nWords] = NULL;
	if (nWords == 0)
		return 0;

	if (Command_Name(Words[0], Name, sizeof Name) == 0 &&
	    Program_Folder(Program, sizeof Program) == 0 &&
	    strlen(Program) + strlen(Name) < sizeof Program) {
		strcat(Program, Name);
		Words[0] = Program;
		fflush(stdout);
		execv(Program, Words);
	}
	fputs("Bad command or file name\n", stdout);
	return 1;
}
