// The logs to read, each with its machine: named on the command line or
// in a list, and opened in turn.
#ifndef STARTLOG_FLEET_H
#define STARTLOG_FLEET_H

#include <climits>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "date.h"
#include "failure.h"
#include "log.h"
#include "output.h"

// A log to read: its path and its machine; or a machine's folder on a
// share that holds no log (its first copy never arrived), path "".  A log
// found in a folder the admin named is the share's: theirs is how much of
// its path the admin wrote, and nothing past it is followed; a log named
// as an operand is the admin's whole (theirs npos).
struct Input {
	std::string path, machine;
	bool none = false;
	size_t theirs = std::string::npos;
	Trouble refused = Trouble::None;  // known before it is opened, and said
	int error = 0;                    // the system's, with it
	// The other machines whose folders hold the file, when any: rare, so
	// held apart (a share may have a million folders).
	std::shared_ptr<std::string> shared = nullptr;
	// What the one look at it before any log is read found, when it could
	// be looked at: as it was named, or found in a share (no link followed).
	bool looked = false;
	host::Kind kind = host::Kind::Other;
	host::FileId id = {};
	unsigned long links = 1;  // its names

	bool found() const { return theirs != std::string::npos; }
	size_t admins() const { return found() ? theirs : path.size(); }
};

// A command-line log: NAME=FILE names its machine, unless the whole
// argument is itself a file that can be read.  A folder holding a
// StartLog.txt, in any case, is that machine's log, or its logs when DOS
// wrote a STARTLOG.TXT beside it.  Another folder is a fleet's: each of
// its folders a machine named after it, in name order, with its logs or
// with none, but for lost+found and hidden folders.  A folder that cannot
// be listed, and a fleet's with no log at all (a share not mounted), are
// complained of, and give false.
bool AddOperand(const std::string &operand, std::vector<Input> &inputs, const Complain &complain, size_t jobs = 1);
// A name in ASCII lower case, as host names match.
std::string Folded(std::string name);
// The machine of a log with no name given.
std::string FolderName(const std::string &path);
// The log of the current folder, read when none is named.
Input CurrentLog();
// The NUL-ended entries of FILE ("-": standard input), each an operand;
// throws a Failure when it cannot be read or names no file.  False when
// an operand was complained of.
bool ReadFiles0(const std::string &path, std::vector<Input> &inputs, const Complain &complain, size_t jobs = 1);
// Each file the admin named once, under the first name it was given: the
// same file reached through another path, a link or its folder is
// dropped.  A file found in a share is read for each machine whose folder
// holds it, never hidden: one held by two machines' folders, or with more
// than one name, is said in a line and marked shared.
// The files not yet looked at are looked at by jobs workers, what each
// look found kept in its input.
void Unique(std::vector<Input> &inputs, const Complain &complain, size_t jobs = 1);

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
// machines in the order of their names, or of their first log, made in
// that order by jobs workers.
enum class MachineOrder { ByName, AsGiven };
std::vector<Machine> Machines(const std::vector<Input> &inputs, MachineOrder order, size_t jobs = 1);
// Each machine in the order of their names, handed to each in turn: the
// order alone is held, however many machines a share has.
void ForEachMachine(const std::vector<Input> &inputs, const std::function<void(const Machine &)> &each);

// What reading some logs found beside their starts, on a worker: the
// lines to say of them in order, and what Logs counts of them.
struct Found {
	std::vector<std::pair<bool, std::string>> said;  // true: a log's own line (a Warn), else a Complain
	size_t unread = 0, read = 0;
	bool failed = false, alien = false;
};

// The machines in the order of their names, each reached by its number,
// as workers take them: the order of the inputs alone is held, however
// many machines a share has.
class MachineIndex {
public:
	explicit MachineIndex(const std::vector<Input> &inputs);
	size_t size() const { return starts_.size(); }
	Machine operator[](size_t k) const;

private:
	const std::vector<Input> &inputs_;
	std::vector<size_t> sorted_, starts_;  // the inputs by name; where each machine's begin
};

// The logs as they are read: each opened when its turn comes and let go
// after, what could not be read complained of, lines skipped noted.
class Logs {
public:
	// most_bytes: the largest log read when found in a share, and the
	// most a machine's logs found there take together.
	Logs(
	    std::vector<Input> inputs, Complain complain, Warn warn, unsigned long long most_bytes = DEFAULT_MOST_BYTES)
	    : inputs_(std::move(inputs)), complain_(std::move(complain)), warn_(std::move(warn)),
	      most_bytes_(most_bytes), trouble_(inputs_.size())
	{}
	static const unsigned long long DEFAULT_MOST_BYTES = 64ULL << 20;

	const std::vector<Input> &inputs() const { return inputs_; }
	// The files written (null where none), never to be read as logs:
	// throws a Failure when one of them is a log already.
	// The logs are looked at by jobs workers.
	void refuse(std::initializer_list<const ReplacedFile *> outputs, size_t jobs = 1);
	// Log number i, or null when it cannot be read or there is none.
	// With found, what is said of it and counted goes there, to be joined
	// later; without, it is said at once.  A log found in a share is
	// refused when it is larger than *left, when given, and its size taken
	// from it otherwise.
	std::unique_ptr<LogStream> open(size_t i, Found *found = nullptr, unsigned long long *left = nullptr);
	void done(size_t i, const LogStream &log, Found *found = nullptr);
	// Hands every start of log number i to each, in the log's own order:
	// Whole when the log was read to its end, Cut when a read failed on
	// the way, Unread when it could not be opened.  Logs of different
	// machines may be read at once on different threads, each with its
	// own found.
	enum Reading { Unread, Cut, Whole };
	template <typename Each>
	Reading read(size_t i, Each &&each, unsigned long long *left = nullptr)
	{
		return read(i, nullptr, each, left);
	}
	template <typename Each>
	Reading read(size_t i, Found *found, Each &&each, unsigned long long *left = nullptr)
	{
		if (inputs_[i].none)
			return Whole;
		std::unique_ptr<LogStream> log = open(i, found, left);
		if (log == nullptr)
			return Unread;
		Start start;
		while (log->next(start))
			each(start);
		done(i, *log, found);
		return log->failed() ? Cut : Whole;
	}
	// Hands every start of a machine's logs to each as one log's: a
	// machine of one log as read hands them, in the log's own order; of
	// several, in time order, a second that more than one of them hold
	// counted once: as many starts at each second as the log that holds
	// the most of them (so the past two copies share counts once, and two
	// starts in a second of one log twice).  Each log is read in its turn
	// as read reads it, its lines skipped said and its trouble kept (into
	// found, when given, as read does); those found in a share are read
	// while their sizes, summed in the machine's order, stay within
	// most_bytes, the rest refused, so a machine costs what one log may;
	// readings, when given, gets each log's Reading in the order of
	// machine.logs.  Nothing but the logs' own bookkeeping is shared: a
	// machine is one unit of work.
	template <typename Each>
	void readMachine(
	    const Machine &machine, Each &&each, std::vector<Reading> *readings = nullptr, Found *found = nullptr)
	{
		if (machine.logs.size() == 1) {
			Reading reading = read(machine.logs[0], found, each);
			if (readings != nullptr)
				readings->assign(1, reading);
			return;
		}
		readTogether(
		    machine, [&](const Start &start) { each(start); }, readings, found);
	}
	// What a worker found, said and counted: the machines' in the order
	// one reader reads them.
	void join(Found &found);
	void fail() { failed_ = true; }
	// Said at once, or into found, the run going on: no failure.
	void note(const std::string &what, Found *found = nullptr) const
	{
		if (found != nullptr)
			found->said.push_back({false, what});
		else
			complain_(what);
	}
	bool failed() const { return failed_; }    // some input was not read
	bool alien() const { return alien_; }      // some line was no log's
	size_t unread() const { return unread_; }  // the logs not read, or read in part
	size_t read() const { return read_; }      // the logs opened and read
	// Whether log number i was one that could not be read, and why.
	bool lost(size_t i) const { return trouble_[i].kind != Trouble::None; }
	Trouble trouble(size_t i) const { return trouble_[i].kind; }
	std::string why(size_t i) const { return TroubleText(trouble_[i].kind, trouble_[i].error); }

private:
	struct Lost {
		Trouble kind = Trouble::None;
		int error = 0;
	};
	std::vector<Input> inputs_;
	Complain complain_;
	Warn warn_;
	unsigned long long most_bytes_;
	std::vector<const ReplacedFile *> outputs_;
	std::vector<Lost> trouble_;  // each log's
	size_t unread_ = 0, read_ = 0;
	bool failed_ = false, alien_ = false;

	void lose(size_t i, Found *found, Trouble trouble, int error = 0);
	void readTogether(const Machine &machine, const std::function<void(const Start &)> &each,
	    std::vector<Reading> *readings, Found *found);
};

#endif
