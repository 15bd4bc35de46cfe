// Numbers as people read them.
#ifndef STARTLOG_NUMBER_H
#define STARTLOG_NUMBER_H

#include <string>

// 187,356.
inline std::string Thousands(long long number)
{
	std::string digits = std::to_string(number < 0 ? -number : number), out;
	for (size_t i = 0; i < digits.size(); i++) {
		// A comma goes in where the digits still to come number a multiple of three: in 187356
		// that is at i = 3, where three remain.
		if (i > 0 && (digits.size() - i) % 3 == 0)
			out += ',';
		out += digits[i];
	}
	return number < 0 ? "-" + out : out;
}

// "3 starts", "1 day".
inline std::string Plural(long count, const char *thing)
{
	return Thousands(count) + " " + thing + (count == 1 ? "" : "s");
}

#endif
