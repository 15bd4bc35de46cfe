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
	if ((nHandle = Dos_Open_File("C:\\ATTRIB.LOG", 0)) < 0)
		nHandle = Dos_Open_File("C:\\ATTRIB.LOG", 1);
	if (nHandle < 0)
		return 1;
	Dos_Seek_File(nHandle, 0, 2);
	Dos_Write_File(nHandle, Line, (unsigned)strlen(Line));
	Dos_Close_File(nHandle);
	return 0;
}
