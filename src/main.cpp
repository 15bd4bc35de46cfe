// tarvel: run once at every start of the computer.  Appends the date and
// time to StartLog.txt in the current folder: a header line for the first
// start of a day, an indented time line for each further start that day.
#include "tarvel.h"

int main(int argc, char *argv[], char *envp[])
{
	Host_Start(envp);
	return Run(time(NULL), argc, argv);
}
