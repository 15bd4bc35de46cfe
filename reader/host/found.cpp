// What both hosts do alike with a path found in a share: where the
// admin's part of it ends, and the share's names after it.
#include "host.h"

namespace host {

size_t SplitFound(const std::string &path, size_t theirs, std::vector<std::string> &names)
{
	names.clear();
	if (theirs >= path.size())
		return path.size();
	// What the admin named ends at a separator: a name cut in two is the
	// share's whole.
	size_t end = theirs;
	if (end > 0 && !IsSeparator(path[end]))
		while (end > 0 && !IsSeparator(path[end - 1]))
			end--;
	for (size_t at = end; at < path.size();) {
		size_t next = at;
		while (next < path.size() && !IsSeparator(path[next]))
			next++;
		if (next > at)
			names.push_back(path.substr(at, next - at));
		at = next + 1;
	}
	return end;
}

}  // namespace host
