// The machines a fleet has, as an admin's list names them.
#ifndef STARTLOG_INVENTORY_H
#define STARTLOG_INVENTORY_H

#include <string>
#include <unordered_set>
#include <vector>

#include "fleet.h"

// The machines an admin's list names ("-": standard input), the way a
// directory exports its computers: a name a line, or a CSV export whose
// header has a Name column (in any case, at any place; a #TYPE line
// before it, as Windows PowerShell 5.1 writes, is passed over).  UTF-8,
// its byte order mark dropped, or UTF-16 of either order with its mark,
// with CR LF or LF; blank lines and lines beginning with # are none, and
// a name in double quotes loses them.  Host names match in any case.
class Inventory {
public:
	// Throws a Failure for a file that cannot be read, is not such text
	// ("not UTF-8: byte 0xfc on line 3") or has a line too long.
	void read(const std::string &path);
	bool empty() const { return names_.empty(); }
	bool holds(const std::string &machine) const;
	// A machine with no log among the inputs for each name none of
	// them has.
	void AddUnseen(std::vector<Input> &inputs) const;

private:
	std::vector<std::string> names_;  // as listed, each once
	std::unordered_set<std::string> folded_;
};

#endif
