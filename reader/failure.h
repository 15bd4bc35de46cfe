// What goes wrong, as a room tells main: thrown where the run cannot go
// on, handed to a Complain where it can, to be said at once.  Only main
// writes to standard error.
#ifndef STARTLOG_FAILURE_H
#define STARTLOG_FAILURE_H

#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>

struct Failure : std::runtime_error {
	using std::runtime_error::runtime_error;
};

using Complain = std::function<void(const std::string &what)>;
// A line of its own on standard error, written as it is: a log's
// FILE:LINE: reports.
using Warn = std::function<void(const std::string &line)>;

// "what: the system's words for error".
inline std::string SystemError(const std::string &what, int error)
{
	return what + ": " + std::strerror(error);
}

#endif
