// The command line: switches and the help text.
#include "tarvel.h"

#include <stdlib.h>

#include "ascii.h"

static const char HELP_TEXT[] =
    "\n"
    "Tarvel logs current date and time to Startlog.txt,\n"
    "Making Startlog.txt if it does not exist\n"
    "\n"
    "TARVEL [/h | -h]\n"
    "\n"
    " /h\tApplies the Hidden attribute to the log file\n"
    "\n";

// Names the log by its bare name: the file in the current folder.
static const char ATTRIB_COMMAND[] = "c:\\windows\\command\\attrib StartLog.txt +h";

void Help(void)
{
	Console_Write(HELP_TEXT);
	exit(1);
}

[[noreturn]] static void Improper(void)
{
	Console_Write("\nImproper Switch Syntax\n");
	Help();
}

// Acts on each switch in turn: "/h" or "-h" hides the log, "/?" or "-?"
// shows the help, a prefix alone does nothing.  Anything else ends the
// run with the help, after the switches before it have taken effect.
void FlagCheck(int argc, char *argv[])
{
	char pszTemp[3];
	int nArg, i, nChk;

	if (argc <= 1)
		return;
	for (nArg = 1; nArg < argc; nArg++) {
		const char *pszArg = argv[nArg];

		for (i = 0; i < 3 && pszArg[i] != '\0'; i++)
			;
		if (i > 2)
			Improper();
		if (pszArg[0] != '/' && pszArg[0] != '-')
			Improper();
		for (i = 0; (pszTemp[i] = Ascii_Lower(pszArg[i])) != '\0'; i++)
			;
		for (i = 1; pszTemp[i] != '\0'; i++) {
			switch (pszTemp[i]) {
			case 'h':
				nChk = Run_Command(ATTRIB_COMMAND);
				if (nChk != 0)
					Console_Write("Error setting attribute to file");
				break;
			case '?':
				Help();
				break;
			default:
				Improper();
			}
		}
	}
}
