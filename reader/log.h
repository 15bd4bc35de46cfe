// Reading start logs: the lines tarvel writes, parsed by position, and a
// log read as a stream of starts.
#ifndef STARTLOG_LOG_H
#define STARTLOG_LOG_H

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "date.h"
#include "failure.h"
#include "host.h"

// Why a log was not read, or read only in part.
enum class Trouble : unsigned char {
	None,
	Link,        // a link found in a share: never followed
	NotRegular,  // a FIFO, a folder, a device in a log's place
	TooLarge,    // found in a share, over --max-log-size
	Sparse,      // found in a share, a hole before its end
	Output,      // one of the files startlog writes
	Unreadable,  // the system's error, kept beside it
	Cut,         // a read failed on the way
	Many,        // set-aside logs past the most read: their number kept as the error
	Together,    // found in a share, over --max-log-size with its machine's logs before it
};

// What a log's trouble is, in a few words: "a link, not followed".
std::string TroubleText(Trouble trouble, int error);

// A start as a dated line gives it.
struct Start {
	Day day = 0;
	int weekday = 0;                       // 0 Sunday .. 6 Saturday, as the header says
	int hour = 0, minute = 0, second = 0;  // 24-hour clock
	bool first_of_day = false;             // a header line
	Moment moment() const { return MomentOf(day, hour, minute, second); }
};

// The kind of one line, CR and Ctrl-Z bytes already taken out.
enum class LineKind { Empty, Header, Time, Alien };

// Parses one line (without its LF).  A header fills the day, its weekday
// and the time; a time line the time alone.  why says what is wrong with
// an alien.
LineKind ParseLine(const char *line, size_t length, Start &start, const char **why);

// A log read as a stream of starts, a buffer at a time: memory does not
// grow with the log, nor with a line.  Lines that are no log's are told
// to warn as FILE:LINE: and skipped, the first ten of them, the rest
// counted at the end of the file; a file that cannot be read is told to
// complain.  An empty line ends a day: time
// lines after it have no day until the next header.
class LogStream {
public:
	static constexpr size_t BUFFER = 256 * 1024;

	// path "-": standard input.
	LogStream(std::string path, std::string machine, Complain complain, Warn warn);
	~LogStream();
	LogStream(const LogStream &) = delete;
	LogStream &operator=(const LogStream &) = delete;

	// False when it cannot be read, complained of, with why.  Only the
	// bytes the file has as it is opened are read.  A log found in a share
	// (theirs, the admin's part of its path, not npos) is reached without
	// a link followed and is refused when it is larger than most_bytes or
	// has a hole.
	bool open(size_t theirs = std::string::npos, unsigned long long most_bytes = 0);
	// The bytes [from, to) of the log whole opened, read by a stream of
	// its own (the file opened again, refused unless it is whole's), to
	// be joined to whole after the ranges before it.  A line belongs to
	// the range that holds the LF before it: a range owns the lines that
	// begin at an offset p with from < p <= to, the range from 0 the line
	// at 0 as well.  So a range reads from its first byte to its first LF
	// without parsing, then its lines, the last one the line that begins
	// at or before to: past to it reads only to finish that line (in reads
	// of 128 bytes and up, each twice the one before, so past the LF it
	// reads less than it read beyond to before it).  A line that straddles
	// to, or begins at to itself (its LF at to - 1), is this range's; the
	// next range's first LF ends it.  A range without an LF owns no line.
	// Time lines above its first header or empty line are not dated but
	// kept, by their time, for the join to date by the header before them;
	// what it has to say is kept for the join too.  False when the file
	// cannot be opened again as it was.
	bool open_range(const LogStream &whole, size_t theirs, unsigned long long from, unsigned long long to);
	// Takes in what a range read: its lines skipped told as one stream
	// would tell them, its leading time lines handed to each (with how
	// many there were of that time) when a header above dates them, and
	// the day at its end.  A range after one whose read failed is not
	// taken in.
	void join(const LogStream &range, const std::function<void(const Start &, long long)> &each);
	// After the last range: the lines skipped beyond those told.
	void joined() { end(); }
	unsigned long long size() const { return size_; }  // as opened
	Trouble trouble() const { return trouble_; }
	int error() const { return error_; }  // the system's, with it
	void close();                         // the file and the buffer let go
	bool next(Start &start);              // false at the end, or on a read error
	// The file opened, to tell it from an output.
	const host::FileId &id() const { return id_; }
	const std::string &machine() const { return machine_; }
	const std::string &path() const { return path_; }
	bool alien() const { return alien_; }    // some line was skipped
	bool failed() const { return failed_; }  // the file could not be read

private:
	bool fill();
	bool line(const char *&text, size_t &length);
	bool dated(LineKind kind, Start &start);
	void report(const char *why);
	bool end();

	static const long long REPORTS = 10;  // lines told of a file that is no log

	static constexpr const char *TOO_LONG = "a line longer than any of a start log";

	std::string path_, machine_;
	Complain complain_;
	Warn warn_;
	int file_ = -1;  // the log's descriptor
	std::unique_ptr<char[]> buffer_;
	size_t capacity_ = BUFFER;
	size_t begin_ = 0, end_ = 0;  // unread bytes in buffer_
	bool eof_ = false, alien_ = false, failed_ = false;
	bool skipping_ = false;  // in a line too long to hold
	unsigned long long size_ = 0;
	// A range's: its first byte's offset, the bytes read, its end, the
	// next read past it; no line at all; above its first header or empty
	// line; its first lines skipped, and its leading time lines (the first
	// few, how many, how many of each time).
	bool ranged_ = false, empty_ = false, leading_ = false;
	unsigned long long base_ = 0, read_ = 0, to_ = 0;
	size_t past_ = 128;
	std::vector<std::pair<long long, const char *>> notes_;
	std::vector<long long> leading_lines_;
	long long leading_count_ = 0;
	std::map<int, long long> leading_times_;  // (hour * 60 + minute) * 61 + second
	bool beyond() const { return ranged_ && (empty_ || base_ + read_ - (end_ - begin_) > to_); }
	bool bounded_ = false;  // a file read up to left_ bytes
	unsigned long long left_ = 0;
	Trouble trouble_ = Trouble::None;
	int error_ = 0;
	host::FileId id_;
	long long line_number_ = 0, aliens_ = 0;
	Day day_ = 0;  // the day of the last header
	int weekday_ = 0;
	bool have_day_ = false;
	std::string clean_;  // a line with CR and Ctrl-Z taken out
};

#endif
