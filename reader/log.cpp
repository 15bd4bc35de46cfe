// Parsing the start log by position: every dated line is 60 characters,
// its fields in fixed columns.
#include "log.h"

#include <cerrno>
#include <cstring>

const char *const WEEKDAYS[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
static const char *const MONTHS[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
static const char HEADER_TEXT[] = "~The Computer was started on ";	// columns 0-28
static const size_t LINE_LENGTH = 60;
static const size_t TIME_COLUMN = 49;

static int Index(const char *text, const char *const *names, int count)
{
	for (int i = 0; i < count; i++)
		if (std::memcmp(text, names[i], 3) == 0)
			return i;
	return -1;
}

// The number of the n digits at text, or -1.
static int Digits(const char *text, int n)
{
	int value = 0;
	for (int i = 0; i < n; i++) {
		if (text[i] < '0' || text[i] > '9')
			return -1;
		value = value * 10 + (text[i] - '0');
	}
	return value;
}

// "HH:MM:SS AM" at text, into start's 24-hour time.
static bool ParseTime(const char *text, Start &start)
{
	const unsigned char *t = reinterpret_cast<const unsigned char *>(text);
	unsigned h1 = t[0] - '0', h2 = t[1] - '0', m1 = t[3] - '0', m2 = t[4] - '0', s1 = t[6] - '0',
	    s2 = t[7] - '0';
	if (h1 > 9 || h2 > 9 || m1 > 9 || m2 > 9 || s1 > 9 || s2 > 9 || t[2] != ':' || t[5] != ':' || t[8] != ' ' || t[10] != 'M' ||
	    (t[9] != 'A' && t[9] != 'P'))
		return false;
	int hour = (int)(h1 * 10 + h2), minute = (int)(m1 * 10 + m2), second = (int)(s1 * 10 + s2);
	if (hour < 1 || hour > 12 || minute > 59 || second > 60)
		return false;
	start.hour = hour % 12 + (t[9] == 'P' ? 12 : 0);
	start.minute = minute;
	start.second = second;
	return true;
}

LineKind ParseLine(const char *line, size_t length, Start &start, const char **why)
{
	if (length == 0)
		return LineKind::Empty;
	if (line[0] == '~') {
		if (length < LINE_LENGTH) {
			if (why != nullptr)
				*why = "a header line cut short";
			return LineKind::Alien;
		}
		Date date;
		if (length == LINE_LENGTH && std::memcmp(line, HEADER_TEXT, sizeof HEADER_TEXT - 1) == 0 &&
		    (date.weekday = Index(line + 29, WEEKDAYS, 7)) >= 0 && line[32] == ',' && line[33] == ' ' &&
		    (date.month = Index(line + 34, MONTHS, 12) + 1) > 0 && line[37] == ' ' &&
		    (date.day = Digits(line + 38, 2)) >= 1 && date.day <= 31 && line[40] == ' ' &&
		    (date.year = Digits(line + 41, 4)) >= 0 && std::memcmp(line + 45, " at ", 4) == 0 &&
		    ParseTime(line + TIME_COLUMN, start)) {
			start.date = date;
			start.first_of_day = true;
			return LineKind::Header;
		}
		if (why != nullptr)
			*why = "not a header line of a start log";
		return LineKind::Alien;
	}
	static const char SPACES[TIME_COLUMN + 1] = "                                                 ";
	if (length == LINE_LENGTH && std::memcmp(line, SPACES, TIME_COLUMN) == 0 &&
	    ParseTime(line + TIME_COLUMN, start)) {
		start.first_of_day = false;
		return LineKind::Time;
	}
	if (why != nullptr)
		*why = "not a line of a start log";
	return LineKind::Alien;
}

LogStream::LogStream(std::string path, std::string machine)
    : path_(std::move(path)), machine_(std::move(machine)), buffer_(1 << 20)
{
}

LogStream::~LogStream()
{
	if (file_ != nullptr)
		std::fclose(file_);
}

bool LogStream::open()
{
	file_ = std::fopen(path_.c_str(), "rb");
	if (file_ == nullptr) {
		std::fprintf(stderr, "startlog: %s: %s\n", path_.c_str(), std::strerror(errno));
		failed_ = true;
		return false;
	}
	return true;
}

void LogStream::report(const char *why)
{
	std::fprintf(stderr, "%s:%lld: %s\n", path_.c_str(), line_number_, why);
	alien_ = true;
}

// The next line, LF taken off, in text and length; false at the end.
bool LogStream::line(const char *&text, size_t &length)
{
	for (;;) {
		const char *from = buffer_.data() + begin_;
		const char *lf = static_cast<const char *>(std::memchr(from, '\n', end_ - begin_));
		if (lf != nullptr || (eof_ && end_ > begin_)) {
			size_t size = lf != nullptr ? (size_t)(lf - from) : end_ - begin_;
			begin_ += size + (lf != nullptr);
			text = from;
			length = size;
			line_number_++;
			return true;
		}
		if (eof_)
			return false;
		// Keep the part line, and read on.
		if (begin_ > 0) {
			std::memmove(buffer_.data(), from, end_ - begin_);
			end_ -= begin_;
			begin_ = 0;
		}
		if (end_ == buffer_.size())
			buffer_.resize(buffer_.size() * 2);	// one very long line
		size_t got = std::fread(buffer_.data() + end_, 1, buffer_.size() - end_, file_);
		end_ += got;
		if (got == 0) {
			if (std::ferror(file_)) {
				std::fprintf(stderr, "startlog: %s: %s\n", path_.c_str(), std::strerror(errno));
				failed_ = true;
				return false;
			}
			eof_ = true;
		}
	}
}

bool LogStream::next(Start &start)
{
	const char *text;
	size_t length;
	for (;;) {
		// Most lines are dated lines: 60 characters, CR LF.  Where the
		// next 62 bytes are one, it is taken without a search for its
		// line end (a dated line has no LF in it: every column is checked).
		const char *from = buffer_.data() + begin_;
		if (end_ - begin_ >= LINE_LENGTH + 2 && from[LINE_LENGTH + 1] == '\n' && from[LINE_LENGTH] == '\r') {
			LineKind kind = ParseLine(from, LINE_LENGTH, start, nullptr);
			if (kind == LineKind::Header || (kind == LineKind::Time && have_day_)) {
				begin_ += LINE_LENGTH + 2;
				line_number_++;
				if (kind == LineKind::Header) {
					day_ = start.date;
					have_day_ = true;
				} else {
					start.date = day_;
				}
				return true;
			}
		}
		if (!line(text, length))
			return false;
		// The usual line: 60 characters and a CR, every column checked.
		if (length > 0 && text[length - 1] == '\r')
			length--;
		const char *why = nullptr;
		LineKind kind = ParseLine(text, length, start, &why);
		if (kind == LineKind::Alien &&
		    (std::memchr(text, '\r', length) != nullptr || std::memchr(text, 0x1A, length) != nullptr)) {
			clean_.clear();
			for (size_t i = 0; i < length; i++)
				if (text[i] != '\r' && text[i] != 0x1A)
					clean_ += text[i];
			kind = ParseLine(clean_.data(), clean_.size(), start, &why);
		}
		switch (kind) {
		case LineKind::Empty:
			continue;
		case LineKind::Header:
			day_ = start.date;
			have_day_ = true;
			return true;
		case LineKind::Time:
			if (!have_day_) {
				report("a time line before any header line");
				continue;
			}
			start.date = day_;
			return true;
		case LineKind::Alien:
			report(why);
			continue;
		}
	}
	return false;
}
