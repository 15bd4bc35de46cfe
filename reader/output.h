// A file startlog writes, replaced only when it is whole.
#ifndef STARTLOG_OUTPUT_H
#define STARTLOG_OUTPUT_H

#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include "failure.h"
#include "host.h"

// A file written beside its target and put in its place once whole and
// synced, so a failed run leaves the old file as it was (and, where the
// system makes a file without a name, a run killed leaves nothing).  The
// target is looked at as it stands, a link at its name not followed: a
// regular file or nothing is replaced; a character device (/dev/null),
// or one of startlog's own streams named as a file (/dev/stdout), is
// written in place; anything else is refused, a link too, so no output
// is written where a link someone else put there leads.
class ReplacedFile {
public:
	// Throws a Failure for a target refused, but a link to a regular
	// file: that one check() refuses, once the logs are looked at, so a
	// link to one of them is named as that.
	explicit ReplacedFile(std::string path);
	~ReplacedFile();  // removes what was not committed
	ReplacedFile(const ReplacedFile &) = delete;
	ReplacedFile &operator=(const ReplacedFile &) = delete;

	// Whether the target as it stood is this file (to refuse writing
	// over an input), a link's file too.
	bool is(const host::FileId &id) const;
	void check() const;  // throws a Failure for a target refused
	void open();         // checks, then makes the file; throws a Failure
	FILE *file() { return file_; }
	void commit();  // flushed, synced and put in place; throws a Failure
	bool committed() const { return committed_; }
	const std::string &path() const { return path_; }

private:
	std::string path_, refused_;  // refused_: why the target is, if it is
	host::NewFile new_;           // the file that replaces a regular target
	FILE *file_ = nullptr;
	bool exists_ = false, in_place_ = false, own_ = false, committed_ = false;
	host::FileId id_;
};

// The files a run writes, the one owner of their opening and committing:
// each looked at before any log is read, opened before the reading, and
// put in place only once the answer is whole.  A run that read no log
// puts none in place: the old files stay as they were.
class Outputs {
public:
	enum Which { Calendar, Hours, Page, Output };

	// The files asked for ("" for none); throws a Failure for a target
	// refused.
	Outputs(
	    const std::string &calendar, const std::string &hours, const std::string &page, const std::string &output);
	ReplacedFile *operator[](Which which) { return files_[which].get(); }
	// Each one, null where none was asked.
	std::array<const ReplacedFile *, 4> all() const;
	void check() const;  // throws a Failure for a target refused
	void open();         // every file asked for; throws a Failure
	// Puts in place each of those written: false, said, when one could
	// not be.
	bool commit(std::initializer_list<Which> written, const Complain &complain);
	// Whether every file asked for was put in place.
	bool whole() const;

private:
	std::array<std::unique_ptr<ReplacedFile>, 4> files_;
};

#endif
