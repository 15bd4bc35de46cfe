// The logs to read, each with its machine: named on the command line or
// in a list, and opened in turn.
#ifndef STARTLOG_FLEET_H
#define STARTLOG_FLEET_H

#include <climits>
#include <initializer_list>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "date.h"
#include "failure.h"
#include "log.h"
#include "output.h"

// A log to read: its path and its machine; or a machine's folder on a
// share that holds no log (its first copy never arrived), path "".
struct Input {
	std::string path, machine;
	bool none = false;
};

// A command-line log: NAME=FILE names its machine, unless the whole
// argument is itself a file that can be read.  A folder holding a
// StartLog.txt, in any case, is that machine's log, or its logs when DOS
// wrote a STARTLOG.TXT beside it.  Another folder is a fleet's: each of
// its folders a machine named after it, in name order, with its logs or
// with none, but for lost+found and hidden folders.  A folder that cannot
// be listed, and a fleet's with no log at all (a share not mounted), are
// complained of, and give false.
bool AddOperand(const std::string &operand, std::vector<Input> &inputs, const Complain &complain);
// The machine of a log with no name given.
std::string FolderName(const std::string &path);
// The log of the current folder, read when none is named.
Input CurrentLog();
// The NUL-ended entries of FILE ("-": standard input), each an operand;
// throws a Failure when it cannot be read or names no file.  False when
// an operand was complained of.
bool ReadFiles0(const std::string &path, std::vector<Input> &inputs, const Complain &complain);
// Each file once, under the first name it was given: the same file
// reached through another path, a link or its folder is dropped.
void Unique(std::vector<Input> &inputs);

// The machines an admin's list names, a name a line ("-": standard
// input), the way a directory exports its computers; blank lines and
// lines beginning with # are none.  Host names match in any case.
class Inventory {
public:
	void read(const std::string &path);  // throws a Failure
	bool empty() const { return names_.empty(); }
	bool holds(const std::string &machine) const;
	// A machine with no log among the inputs for each name none of
	// them has.
	void AddUnseen(std::vector<Input> &inputs) const;

private:
	std::vector<std::string> names_;  // as listed, each once
	std::unordered_set<std::string> folded_;
};

// A machine: the logs of one name, read together.  A picture's first
// reading fills in what it found of the machine.
struct Machine {
	std::string name;
	std::vector<size_t> logs;  // its inputs, in the order given
	Day first = LONG_MAX;      // its first and last start in any window
	Day last = LONG_MIN;
	long starts = 0;  // its starts in the window
};

// The machines the inputs make, each with its logs in the order given:
// machines in the order of their names, or of their first log.
enum class MachineOrder { ByName, AsGiven };
std::vector<Machine> Machines(const std::vector<Input> &inputs, MachineOrder order);

// The logs as they are read: each opened when its turn comes and let go
// after, what could not be read complained of, lines skipped noted.
class Logs {
public:
	Logs(std::vector<Input> inputs, Complain complain, Warn warn)
	    : inputs_(std::move(inputs)), complain_(std::move(complain)), warn_(std::move(warn)), lost_(inputs_.size())
	{}

	const std::vector<Input> &inputs() const { return inputs_; }
	// The files written (null where none), never to be read as logs:
	// throws a Failure when one of them is a log already.
	void refuse(std::initializer_list<const ReplacedFile *> outputs);
	// Log number i, or null when it cannot be read or there is none.
	std::unique_ptr<LogStream> open(size_t i);
	void done(size_t i, const LogStream &log);
	// Hands every start of log number i to each, in the log's own order:
	// Whole when the log was read to its end, Cut when a read failed on
	// the way, Unread when it could not be opened.
	enum Reading { Unread, Cut, Whole };
	template <typename Each>
	Reading read(size_t i, Each &&each)
	{
		if (inputs_[i].none)
			return Whole;
		std::unique_ptr<LogStream> log = open(i);
		if (log == nullptr)
			return Unread;
		Start start;
		while (log->next(start))
			each(start);
		done(i, *log);
		return log->failed() ? Cut : Whole;
	}
	void fail() { failed_ = true; }
	// Said at once, the run going on: no failure.
	void note(const std::string &what) const { complain_(what); }
	bool failed() const { return failed_; }         // a log could not be read
	bool alien() const { return alien_; }           // some line was no log's
	size_t unread() const { return unread_; }       // the logs that could not be read
	bool lost(size_t i) const { return lost_[i]; }  // whether log number i was one

private:
	std::vector<Input> inputs_;
	Complain complain_;
	Warn warn_;
	std::vector<const ReplacedFile *> outputs_;
	std::vector<bool> lost_;  // each log that could not be read
	size_t unread_ = 0;
	bool failed_ = false, alien_ = false;

	void lose(size_t i);
};

#endif
