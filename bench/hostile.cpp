// Writes one of the hostile logs the benchmark times tarvel on.
//
//	hostile NAME SIZE FILE
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "hostile_logs.h"

int main(int argc, char *argv[])
{
	if (argc != 4) {
		for (const HostileLog &log : HostileLogs())
			fprintf(stderr, "%-14s %s\n", log.name, log.about);
		fputs("usage: hostile NAME SIZE FILE\n", stderr);
		return 2;
	}
	std::string log = MakeHostileLog(argv[1], strtoull(argv[2], nullptr, 10));
	FILE *out = fopen(argv[3], "wb");
	if (out == nullptr || log.empty() || fwrite(log.data(), 1, log.size(), out) != log.size() ||
	    fclose(out) != 0) {
		fprintf(stderr, "hostile: cannot write %s\n", argv[3]);
		return 1;
	}
	return 0;
}
