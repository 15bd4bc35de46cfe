// The same-day check's verdict on a log, and with --plain beside it the
// verdict of the plain record-by-record scan it must agree with.  The
// plain scan reads a line at every record, so a run of CR bytes makes it
// slow: give it small logs.
//
//	verdict [--plain] FILE
#include <stdio.h>
#include <string.h>

#include "plain_check.h"
#include "tarvel.h"

int main(int argc, char *argv[])
{
	static Dos_File File;
	char Write_Buffer1[LINE_BUFFER] = {}, Read_Buffer[LINE_BUFFER] = {};
	time_t nNow = time(NULL);
	int nPlain = argc == 3 && strcmp(argv[1], "--plain") == 0;

	if (argc != 2 + nPlain) {
		fputs("usage: verdict [--plain] FILE\n", stderr);
		return 2;
	}
	if (Dos_Open(&File, argv[argc - 1]) != 0 || Header_Line(Write_Buffer1, localtime(&nNow)) == 0) {
		fprintf(stderr, "verdict: cannot open %s\n", argv[argc - 1]);
		return 1;
	}
	printf("%d", Check(&File, Write_Buffer1, Read_Buffer));
	if (nPlain) {
		Dos_Rewind(&File);
		printf(" %d", PlainCheck(&File, Write_Buffer1, Read_Buffer));
	}
	putchar('\n');
	Dos_Close(&File);
	return 0;
}
