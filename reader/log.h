// Reading start logs: the lines tarvel writes, parsed by position, and a
// log read as a stream of starts.
#ifndef STARTLOG_LOG_H
#define STARTLOG_LOG_H

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// A calendar day, and a start on one.
struct Date {
	int year = 0, month = 0, day = 0;	// month 1-12, day 1-31
	int weekday = 0;			// 0 Sunday .. 6 Saturday, as the header says
	long key() const { return (long)year * 10000 + month * 100 + day; }
};

struct Start {
	Date date;
	int hour = 0, minute = 0, second = 0;	// 24-hour clock
	bool first_of_day = false;		// a header line
	// Sorts starts by their moment.
	long long key() const { return date.key() * 1000000LL + hour * 10000 + minute * 100 + second; }
};

// The proleptic Gregorian calendar: the days of a month, days since
// 1970-01-01 and back, and the weekday (0 Sunday) of a day so counted or
// of a date.
int DaysInMonth(int year, int month);
long DaysFromCivil(long year, int month, int day);
void CivilFromDays(long days, int &year, int &month, int &day);
int DayOfWeek(long days);
int Weekday(int year, int month, int day);

// A date as YYYY-MM-DD (a day of 0 for a month alone, and so on, to be cut
// off), and a day since 1970-01-01 so.
std::string DateText(int year, int month, int day);
std::string DateText(long days);

// The kind of one line, CR and Ctrl-Z bytes already taken out.
enum class LineKind { Empty, Header, Time, Alien };

// Parses one line (without its LF).  A header fills date and the time; a
// time line fills the time alone.  why says what is wrong with an alien.
LineKind ParseLine(const char *line, size_t length, Start &start, const char **why);

// The names the log uses: a weekday from 0 Sunday, a month from 1 January.
std::string DayName(int weekday);
std::string MonthName(int month);

// A log read as a stream of starts, a buffer at a time: memory does not
// grow with the log, nor with a line.  Lines that are no log's are
// reported on standard error as FILE:LINE: and skipped.  An empty line
// ends a day: time lines after it have no day until the next header.
class LogStream {
public:
	static const size_t BUFFER = 256 * 1024;

	LogStream(std::string path, std::string machine);	// path "-": standard input
	~LogStream();
	LogStream(const LogStream &) = delete;
	LogStream &operator=(const LogStream &) = delete;

	bool open();			// false, with a message, when it cannot be read
	void close();			// the file and the buffer let go
	bool next(Start &start);	// false at the end, or on a read error
	// The file opened, to tell it from an output.
	dev_t device() const { return device_; }
	ino_t inode() const { return inode_; }
	const std::string &machine() const { return machine_; }
	const std::string &path() const { return path_; }
	bool alien() const { return alien_; }	// some line was skipped
	bool failed() const { return failed_; }	// the file could not be read

private:
	bool fill();
	bool line(const char *&text, size_t &length);
	bool dated(LineKind kind, Start &start);
	void report(const char *why);

	static constexpr const char *TOO_LONG = "a line longer than any of a start log";

	std::string path_, machine_;
	FILE *file_ = nullptr;
	std::vector<char> buffer_;
	size_t begin_ = 0, end_ = 0;		// unread bytes in buffer_
	bool eof_ = false, alien_ = false, failed_ = false;
	bool skipping_ = false;			// in a line too long to hold
	dev_t device_ = 0;
	ino_t inode_ = 0;
	long long line_number_ = 0;
	Date day_;				// the day of the last header
	bool have_day_ = false;
	std::string clean_;			// a line with CR and Ctrl-Z taken out
};

#endif
