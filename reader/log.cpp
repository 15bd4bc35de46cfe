// Parsing the start log by position: every dated line is 60 characters,
// its fields in fixed columns.
#include "log.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "logline.h"
#include "number.h"

static const char *const NO_HEADER = "a time line with no header line above it";

// The index of the name at text among the count names of width letters
// each, or -1.
static int NameIndex(const char *text, const char *names, int count, int width = NAME_WIDTH)
{
	for (int i = 0; i < count; i++)
		if (std::memcmp(text, names + width * i, (size_t)width) == 0)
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

// The fields of a dated line.
struct Fields {
	int year = 0, month = 0, day = 0, weekday = 0;
	int hour = 0, minute = 0, second = 0, half = 0;  // half: 0 AM, 1 PM
};

// Whether field i of a line of the layout, and the text before it back to
// the field before, are what the format gives.  Fills the field in.
template <const Line_Layout &layout, int i>
static bool FieldMatches(const char *line, Fields &f)
{
	constexpr int from = i == 0 ? 0 : layout.At[i - 1] + Field_Width(layout.Conversion[i - 1]);
	constexpr int at = layout.At[i];
	const char *field = line + at;
	if (std::memcmp(line + from, layout.Text + from, at - from) != 0)
		return false;
	switch (layout.Conversion[i]) {
	case 'a': return (f.weekday = NameIndex(field, WEEKDAY_NAMES, 7)) >= 0;
	case 'b': return (f.month = NameIndex(field, MONTH_NAMES, 12) + 1) > 0;
	case 'd': return (f.day = Digits(field, 2)) >= 1 && f.day <= 31;
	case 'Y': return (f.year = Digits(field, 4)) >= 0;
	case 'I': return (f.hour = Digits(field, 2)) >= 1 && f.hour <= 12;
	case 'M': return (f.minute = Digits(field, 2)) >= 0 && f.minute <= 59;
	case 'S': return (f.second = Digits(field, 2)) >= 0 && f.second <= 60;  // a leap second
	case 'p': return (f.half = NameIndex(field, HALF_DAY_NAMES, 2, HALF_DAY_WIDTH)) >= 0;
	default: return false;
	}
}

// Whether the 60 characters at line are a line of the layout: its text
// wherever it has no field, and every field one the format can give.
// The layout is known when this is compiled, so each field's test is
// made for its place.
template <const Line_Layout &layout, size_t... i>
static bool Matches(const char *line, Fields &f, std::index_sequence<i...>)
{
	constexpr int tail = layout.At[layout.nFields - 1] + Field_Width(layout.Conversion[layout.nFields - 1]);
	return (FieldMatches<layout, (int)i>(line, f) && ...) &&
	    std::memcmp(line + tail, layout.Text + tail, LINE_LENGTH - tail) == 0;
}

template <const Line_Layout &layout>
static bool Matches(const char *line, Start &start, Fields &f)
{
	if (!Matches<layout>(line, f, std::make_index_sequence<layout.nFields>()))
		return false;
	start.hour = f.hour % 12 + 12 * f.half;
	start.minute = f.minute;
	start.second = f.second;
	return true;
}

LineKind ParseLine(const char *line, size_t length, Start &start, const char **why)
{
	if (length == 0)
		return LineKind::Empty;
	if (line[0] == TAG) {
		if (length < (size_t)LINE_LENGTH) {
			if (why != nullptr)
				*why = "a header line cut short";
			return LineKind::Alien;
		}
		Fields f;
		if (length == (size_t)LINE_LENGTH && Matches<HEADER_LAYOUT>(line, start, f)) {
			std::optional<Day> day = DayOf(f.year, f.month, f.day);
			const char *wrong = !day         ? "a date that does not exist" :
			    f.weekday != WeekdayOf(*day) ? "a weekday that is not the date's" :
							   nullptr;
			if (wrong == nullptr) {
				start.day = *day;
				start.weekday = f.weekday;
				start.first_of_day = true;
				return LineKind::Header;
			}
			if (why != nullptr)
				*why = wrong;
			return LineKind::Alien;
		}
		if (why != nullptr)
			*why = "not a header line of a start log";
		return LineKind::Alien;
	}
	Fields f;
	if (length == (size_t)LINE_LENGTH && Matches<TIME_LAYOUT>(line, start, f)) {
		start.first_of_day = false;
		return LineKind::Time;
	}
	if (why != nullptr)
		*why = "not a line of a start log";
	return LineKind::Alien;
}

std::string TroubleText(Trouble trouble, int error)
{
	switch (trouble) {
	case Trouble::None: return "read";
	case Trouble::Link: return "a link, not followed";
	case Trouble::NotRegular: return "not a regular file";
	case Trouble::TooLarge: return "larger than --max-log-size";
	case Trouble::Sparse: return "a sparse file, with a hole before its end";
	case Trouble::Output: return "one of the files written";
	case Trouble::Unreadable: return std::strerror(error);
	case Trouble::Cut: return std::string("read in part: ") + std::strerror(error);
	case Trouble::Many:
		return Plural(error, "set-aside log") + " past the " + std::to_string(MOST_SET_ASIDE) + " read";
	case Trouble::Together: return "over --max-log-size with its machine's logs before it";
	}
	return "";
}

LogStream::LogStream(std::string path, std::string machine, Complain complain, Warn warn)
    : path_(std::move(path)), machine_(std::move(machine)), complain_(std::move(complain)), warn_(std::move(warn))
{}

LogStream::~LogStream()
{
	close();
}

bool LogStream::open(size_t theirs, unsigned long long most_bytes)
{
	bool piped = path_ == "-", found = theirs != std::string::npos;
	host::Status status;
	file_ = piped ? host::StandardInput() : host::OpenLog(path_, found ? theirs : path_.size(), status);
	// Standard input is what it is, known or not (a pipe has no identity
	// to tell it from an output).
	if (piped && !host::Look(stdin, status))
		status = host::Status();
	Trouble trouble = Trouble::None;
	if (file_ < 0) {
		error_ = errno;
		trouble = found && error_ == ELOOP ? Trouble::Link : Trouble::Unreadable;
	} else if (!piped && status.kind != host::Kind::Regular)
		trouble = found && status.kind == host::Kind::Link ? Trouble::Link : Trouble::NotRegular;
	else if (found && most_bytes > 0 && status.size > most_bytes)
		trouble = Trouble::TooLarge;
	else if (found && host::Holed(file_, status.size))
		trouble = Trouble::Sparse;
	if (trouble != Trouble::None) {
		host::CloseLog(file_);
		file_ = -1;
		trouble_ = trouble;
		std::string why = TroubleText(trouble, error_);
		if (trouble == Trouble::TooLarge)
			why += " (" + Thousands((long long)status.size) + " bytes)";
		complain_(path_ + ": " + why + (found && trouble != Trouble::Unreadable ? ": not read" : ""));
		failed_ = true;
		return false;
	}
	id_ = status.id;
	// A log that grows while it is read is read as it was.
	bounded_ = !piped && status.kind == host::Kind::Regular;
	left_ = size_ = status.size;
	// A log smaller than the buffer needs no more than its size: a
	// listing holds many open.
	capacity_ = bounded_ ? (size_t)std::min<unsigned long long>(BUFFER, size_ + 1) : BUFFER;
	buffer_.reset(new char[capacity_]);  // not cleared: a fleet opens many
	return true;
}

bool LogStream::open_range(const LogStream &whole, size_t theirs, unsigned long long from, unsigned long long to)
{
	host::Status status;
	file_ = host::OpenLog(path_, theirs != std::string::npos ? theirs : path_.size(), status);
	if (file_ < 0 || status.kind != host::Kind::Regular || status.id != whole.id_ || status.size < whole.size_ ||
	    from > whole.size_ || !host::SeekLog(file_, from)) {
		close();
		return false;
	}
	id_ = status.id;
	ranged_ = leading_ = bounded_ = true;
	size_ = whole.size_;
	left_ = size_ - from;
	base_ = from;
	to_ = std::min(to, size_);
	buffer_.reset(new char[BUFFER]);
	// From 0 the first line begins at once; else after the first LF.
	while (from > 0) {
		begin_ = end_;
		if (base_ + read_ >= to_ || !fill()) {
			empty_ = true;
			break;
		}
		const char *at = buffer_.get() + begin_;
		const char *lf = static_cast<const char *>(std::memchr(at, '\n', end_ - begin_));
		if (lf != nullptr) {
			begin_ = (size_t)(lf - buffer_.get()) + 1;
			break;
		}
	}
	return !failed_;
}

void LogStream::join(const LogStream &range, const std::function<void(const Start &, long long)> &each)
{
	if (failed_)
		return;
	// Those told are the first of the log's lines skipped: of this
	// range's, the leading time lines too when no header dates them.
	std::vector<std::pair<long long, const char *>> told = range.notes_;
	long long skipped = range.aliens_;
	if (!have_day_) {
		for (long long line : range.leading_lines_)
			told.emplace_back(line, NO_HEADER);
		skipped += range.leading_count_;
	}
	std::sort(told.begin(), told.end());
	for (const auto &[line, why] : told) {
		if (aliens_ >= REPORTS)
			break;
		warn_(path_ + ":" + std::to_string(line_number_ + line) + ": " + why);
		aliens_++;
		skipped--;
	}
	aliens_ += skipped;
	alien_ = alien_ || range.alien_ || (!have_day_ && range.leading_count_ > 0);
	if (have_day_)
		for (const auto &[time, count] : range.leading_times_) {
			Start start;
			start.day = day_;
			start.weekday = weekday_;
			start.hour = time / 61 / 60;
			start.minute = time / 61 % 60;
			start.second = time % 61;
			each(start, count);
		}
	line_number_ += range.line_number_;
	if (!range.leading_) {
		have_day_ = range.have_day_;
		day_ = range.day_;
		weekday_ = range.weekday_;
	}
	if (range.failed_) {
		error_ = range.error_;
		trouble_ = Trouble::Cut;
		complain_(SystemError(path_, error_) + ": read in part");
		failed_ = true;
	}
}

void LogStream::close()
{
	host::CloseLog(file_);
	file_ = -1;
	buffer_.reset();
}

// A file that is no log is not a flood: the first few lines are told,
// the rest counted at its end.
void LogStream::report(const char *why)
{
	if (ranged_) {
		if (notes_.size() < (size_t)REPORTS)
			notes_.emplace_back(line_number_, why);
		aliens_++;
		alien_ = true;
		return;
	}
	if (++aliens_ <= REPORTS)
		warn_(path_ + ":" + std::to_string(line_number_) + ": " + why);
	alien_ = true;
}

bool LogStream::end()
{
	if (aliens_ > REPORTS && !ranged_) {
		long long more = aliens_ - REPORTS;
		warn_(path_ + ": " + Thousands(more) + (more == 1 ? " more line that is" : " more lines that are") +
		    " not a log's");
		aliens_ = REPORTS;
	}
	return false;
}

// Reads on into the buffer behind its unread bytes; false at the end of
// the file or on a read error.
bool LogStream::fill()
{
	if (begin_ > 0) {
		std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
		end_ -= begin_;
		begin_ = 0;
	}
	size_t room = capacity_ - end_;
	if (bounded_ && left_ < room)
		room = (size_t)left_;
	if (ranged_) {
		unsigned long long at = base_ + read_;
		size_t most = at < to_ ? (size_t)std::min<unsigned long long>(to_ - at, BUFFER) : past_;
		if (at >= to_)
			past_ = std::min(past_ * 2, BUFFER);
		room = std::min(room, most);
	}
	long long got = room > 0 ? host::ReadLog(file_, buffer_.get() + end_, room) : 0;
	if (got > 0) {
		end_ += (size_t)got;
		read_ += (size_t)got;
		left_ -= bounded_ ? (unsigned long long)got : 0;
		return true;
	}
	if (got < 0) {
		error_ = errno;
		trouble_ = Trouble::Cut;
		if (!ranged_)  // else said when the range is joined
			complain_(SystemError(path_, error_) + ": read in part");
		failed_ = true;
	}
	eof_ = true;
	return false;
}

// The next line, LF taken off, in text and length; false at the end.  A
// line that fills the buffer is no log's unless it is mostly CR and
// Ctrl-Z bytes, which are dropped to make room: no line is held whole
// that is longer than a dated line.
bool LogStream::line(const char *&text, size_t &length)
{
	for (;;) {
		const char *from = buffer_.get() + begin_;
		const char *lf = static_cast<const char *>(std::memchr(from, '\n', end_ - begin_));
		if (skipping_) {
			begin_ = lf != nullptr ? (size_t)(lf - buffer_.get()) + 1 : end_;
			skipping_ = lf == nullptr;
			if (!skipping_ && beyond())
				return false;
			if (skipping_ && (eof_ || !fill()))
				return false;
			continue;
		}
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
		if (begin_ == 0 && end_ == capacity_) {
			char *part = buffer_.get();
			end_ = (size_t)(std::remove_if(part, part + end_, [](char c) {
				return c == '\r' || c == 0x1A;
			}) - part);
			if (end_ > (size_t)LINE_LENGTH) {
				line_number_++;
				report(TOO_LONG);
				begin_ = end_ = 0;
				skipping_ = true;
				continue;
			}
		}
		if (!fill() && failed_)
			return false;
	}
}

// Gives a dated line its day: a header line opens one, a time line takes
// the day of the header above it.  False for a time line with no day.
bool LogStream::dated(LineKind kind, Start &start)
{
	if (kind == LineKind::Header) {
		day_ = start.day;
		weekday_ = start.weekday;
		have_day_ = true;
		leading_ = false;
		return true;
	}
	if (!have_day_)
		return false;
	start.day = day_;
	start.weekday = weekday_;
	return true;
}

bool LogStream::next(Start &start)
{
	const char *text;
	size_t length;
	for (;;) {
		if (beyond())
			return end();
		// Most lines are dated lines: 60 characters, CR LF.  Where the
		// next 62 bytes are one, it is taken without a search for its
		// line end (a dated line has no LF in it: every column is checked).
		const char *from = buffer_.get() + begin_;
		if (end_ - begin_ >= (size_t)RECORD_SIZE && from[LINE_LENGTH + 1] == '\n' &&
		    from[LINE_LENGTH] == '\r') {
			LineKind kind = ParseLine(from, LINE_LENGTH, start, nullptr);
			if ((kind == LineKind::Header || kind == LineKind::Time) && dated(kind, start)) {
				begin_ += RECORD_SIZE;
				line_number_++;
				return true;
			}
		}
		if (!line(text, length))
			return end();
		// The usual line: 60 characters and a CR, every column checked.
		if (length > 0 && text[length - 1] == '\r')
			length--;
		const char *why = nullptr;
		LineKind kind = ParseLine(text, length, start, &why);
		clean_.clear();
		if (kind == LineKind::Alien &&
		    (std::memchr(text, '\r', length) != nullptr || std::memchr(text, 0x1A, length) != nullptr)) {
			for (size_t i = 0; i < length; i++)
				if (text[i] != '\r' && text[i] != 0x1A)
					clean_ += text[i];
			kind = ParseLine(clean_.data(), clean_.size(), start, &why);
		}
		if (kind == LineKind::Alien && length > (size_t)LINE_LENGTH &&
		    (clean_.empty() ? length : clean_.size()) > (size_t)LINE_LENGTH)
			why = TOO_LONG;
		switch (kind) {
		case LineKind::Empty:
			have_day_ = leading_ = false;  // the next day begins with its header
			continue;
		case LineKind::Header:
		case LineKind::Time:
			if (!dated(kind, start)) {
				if (leading_) {
					// A range's: the header above it is another's.
					if (leading_lines_.size() < (size_t)REPORTS)
						leading_lines_.push_back(line_number_);
					leading_count_++;
					leading_times_[(start.hour * 60 + start.minute) * 61 + start.second]++;
					continue;
				}
				report(NO_HEADER);
				continue;
			}
			return true;
		case LineKind::Alien: report(why); continue;
		}
	}
	return false;
}
