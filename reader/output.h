// A file startlog writes, replaced only when it is whole.
#ifndef STARTLOG_OUTPUT_H
#define STARTLOG_OUTPUT_H

#include <cstdio>
#include <string>

#include "host.h"

// A file written beside its target and renamed over it once whole and
// flushed, so a failed run leaves the old file as it was.  A target that
// is not a regular file (a FIFO, /dev/stdout) is written in place.
class ReplacedFile {
public:
	explicit ReplacedFile(std::string path);
	~ReplacedFile();  // removes what was not committed
	ReplacedFile(const ReplacedFile &) = delete;
	ReplacedFile &operator=(const ReplacedFile &) = delete;

	// Whether the target as it stands now is this file (to refuse
	// writing over an input).
	bool is(const host::FileId &id) const;
	void open();  // throws a Failure
	FILE *file() { return file_; }
	void commit();  // flushed, synced and renamed; throws a Failure
	bool committed() const { return committed_; }
	const std::string &path() const { return path_; }

private:
	std::string path_, temporary_;
	FILE *file_ = nullptr;
	bool exists_ = false, regular_ = true, committed_ = false;
	host::FileId id_;
};

#endif
