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

// The command that hides the log, naming it by its bare name: the file in
// the current folder.  Put together by the compiler from the log's name.
static constexpr char ATTRIB_PROGRAM[] = "c:\\windows\\command\\attrib ";
static constexpr char HIDDEN[] = " +h";

struct Command_Line {
	char Text[sizeof ATTRIB_PROGRAM + sizeof LOG_NAME + sizeof HIDDEN - 2];
};

static constexpr Command_Line Attrib_Line(void)
{
	const char *const Parts[] = {ATTRIB_PROGRAM, LOG_NAME, HIDDEN};
	Command_Line Line{};
	int nOut = 0;

	for (const char *pszPart : Parts)
		for (; *pszPart != '\0'; pszPart++)
			Line.Text[nOut++] = *pszPart;
	return Line;
}

static constexpr Command_Line ATTRIB_COMMAND = Attrib_Line();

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
	const char *pszTemp;
	char cFlag;
	int nFlag, nChk;

	for (nFlag = 1; nFlag < argc; nFlag++) {
		pszTemp = argv[nFlag];
		if ((pszTemp[0] != '/' && pszTemp[0] != '-') || (pszTemp[1] != '\0' && pszTemp[2] != '\0'))
			Improper();
		cFlag = Ascii_Lower(pszTemp[1]);
		switch (cFlag) {
		case '\0':  // a prefix alone
			break;
		case 'h':
			nChk = Run_Command(ATTRIB_COMMAND.Text);
			if (nChk != 0)
				Console_Write("Error setting attribute to file");
			break;
		case '?':
			Help();
		default:
			Improper();
		}
	}
}
