// record: stands in for ATTRIB in the DOS tests.  Appends its arguments,
// one line a start, to C:\ATTRIB.LOG, so the test sees what ran.
#include <string.h>

#include "dos.h"

int main(int argc, char *argv[])
{
	static char Line[160];
	int nHandle, i;

	Line[0] = '\0';
	for (i = 1; i < argc; i++) {
		if (strlen(Line) + strlen(argv[i]) + 4 > sizeof Line)
			break;
		if (i > 1)
			strcat(Line, " ");
		strcat(Line, argv[i]);
	}
	strcat(Line, "\r\n");
	if ((nHandle = Int21_Open("C:\\ATTRIB.LOG", 0)) < 0)
		nHandle = Int21_Open("C:\\ATTRIB.LOG", 1);
	if (nHandle < 0)
		return 1;
	Int21_Seek(nHandle, 0, 2);
	Int21_Write(nHandle, Line, (unsigned)strlen(Line));
	Int21_Close(nHandle);
	return 0;
}
