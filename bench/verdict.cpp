// The same-day check on a log, beside the plain record-by-record scan it
// must agree with: prints both verdicts.
//
//	verdict FILE
#include <stdio.h>

#include "plain_check.h"
#include "tarvel.h"

int main(int argc, char *argv[])
{
	static Dos_File File;
	char Write_Buffer1[LINE_BUFFER] = {}, Read_Buffer[LINE_BUFFER] = {}, Plain_Buffer[LINE_BUFFER] = {};
	time_t nNow = time(NULL);
	int nCheck, nPlain;

	if (argc != 2) {
		fputs("usage: verdict FILE\n", stderr);
		return 2;
	}
	if (Dos_Open(&File, argv[1]) != 0 || Header_Line(Write_Buffer1, localtime(&nNow)) == 0) {
		fprintf(stderr, "verdict: cannot open %s\n", argv[1]);
		return 1;
	}
	nCheck = Check(&File, Write_Buffer1, Read_Buffer);
	Dos_Rewind(&File);
	nPlain = PlainCheck(&File, Write_Buffer1, Plain_Buffer);
	Dos_Close(&File);
	printf("%d %d\n", nCheck, nPlain);
	return 0;
}
