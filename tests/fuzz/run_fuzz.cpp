// Fuzzes a whole run on arbitrary log bytes.  The first byte of an input
// picks the time of the run, the rest is the log.  After each run:
// the old log is an exact prefix of the new one, and what was added is
// exactly a time line, a header line, or an empty line and a header line,
// in the log's form, and the one the record-by-record scan calls for.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "plain_check.h"
#include "tarvel.h"

static void Fail(const char *pszWhat, const std::string &sOld, const std::string &sNew)
{
	fprintf(stderr, "%s: old log %zu bytes, new log %zu bytes\n", pszWhat, sOld.size(), sNew.size());
	abort();
}

static std::string Slurp(const char *pszName)
{
	std::string sAll;
	char Buffer[65536];
	ssize_t n;
	int fd = open(pszName, O_RDONLY);

	while (fd >= 0 && (n = read(fd, Buffer, sizeof Buffer)) > 0)
		sAll.append(Buffer, (size_t)n);
	if (fd >= 0)
		close(fd);
	return sAll;
}

static std::string On_Disk(const char *pszLine)
{
	std::string sDisk;
	for (; *pszLine != '\0'; pszLine++) {
		if (*pszLine == '\n')
			sDisk += '\r';
		sDisk += *pszLine;
	}
	return sDisk;
}

// Each run syncs the log: a folder in memory keeps that cheap.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	char InMemory[] = "/dev/shm/tarvel-fuzz-XXXXXX";
	char OnDisk[] = "/tmp/tarvel-fuzz-XXXXXX";
	const char *pszFolder = mkdtemp(InMemory);
	setenv("TZ", "UTC", 1);
	tzset();
	if (pszFolder == NULL)
		pszFolder = mkdtemp(OnDisk);
	if (pszFolder == NULL || chdir(pszFolder) != 0)
		abort();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t nSize)
{
	static Dos_File File;
	char Header[LINE_BUFFER] = {}, Time[LINE_BUFFER] = {}, Read_Buffer[LINE_BUFFER] = {};
	char Name[] = "tarvel";
	char *Argv[] = {Name, NULL};
	struct tm My_Time;
	time_t nNow;
	int nPlain, fd;

	if (nSize == 0)
		return 0;
	// Days around 22 Dec 2026, at any hour.
	nNow = 1797897600 + (time_t)(pData[0] % 4 - 2) * 86400 + (time_t)(pData[0] / 4 % 24) * 3600 + 17;
	std::string sOld((const char *)pData + 1, nSize - 1);

	fd = open(LOG_NAME, O_WRONLY | O_CREAT | O_TRUNC, 0644);
	if (fd < 0 || write(fd, sOld.data(), sOld.size()) != (ssize_t)sOld.size() || close(fd) != 0)
		abort();

	localtime_r(&nNow, &My_Time);
	Header_Line(Header, &My_Time);
	Time_Line(Time, &My_Time);
	if (Dos_Open(&File, LOG_NAME) != 0)
		abort();
	nPlain = PlainCheck(&File, Header, Read_Buffer);
	Dos_Close(&File);

	if (Run(nNow, 1, Argv) != 0)
		Fail("the run failed", sOld, "");
	std::string sNew = Slurp(LOG_NAME);
	if (sNew.compare(0, sOld.size(), sOld) != 0)
		Fail("the old log is not a prefix of the new one", sOld, sNew);
	std::string sAdded = sNew.substr(sOld.size());
	std::string sExpected = nPlain > 0 ? On_Disk(Time) :
	    sOld.empty() ? On_Disk(Header) : "\r\n" + On_Disk(Header);
	if (sAdded != sExpected)
		Fail(nPlain > 0 ? "a time line was due" : "a header line was due", sOld, sNew);
	return 0;
}
