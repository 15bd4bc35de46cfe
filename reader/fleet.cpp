// Naming the logs and opening them.
#include "fleet.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <numeric>
#include <optional>
#include <set>

#include "escape.h"
#include "host.h"
#include "logline.h"
#include "number.h"
#include "workers.h"

namespace {

// The path without the separators that end it, but for a root's own.
std::string Trimmed(std::string path)
{
	while (path.size() > 1 && host::IsSeparator(path.back()) && path[path.size() - 2] != ':')
		path.pop_back();
	return path;
}

}  // namespace

std::string Folded(std::string name)
{
	for (char &c : name)
		c = c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c;
	return name;
}

std::string FolderName(const std::string &path)
{
	// The last folder of the path as written, or when the path has none,
	// or it is "." or "..", that folder's real name.
	size_t slash = host::LastSeparator(path);
	std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : Trimmed(path.substr(0, slash + 1));
	size_t last_slash = host::LastSeparator(folder);
	std::string last = last_slash == std::string::npos ? folder : folder.substr(last_slash + 1);
	if (!last.empty() && last != "." && last != ".." && last.back() != ':')
		return last;
	std::string real = host::RealPath(folder);
	if (real.empty())
		return folder;
	size_t real_slash = host::LastSeparator(real);
	return real_slash == std::string::npos || real_slash + 1 == real.size() ? real : real.substr(real_slash + 1);
}

namespace {

using host::Entry;

// The entries of a folder in name order, with types when asked.  False,
// errno set, when it cannot be listed.
bool Listed(const std::string &folder, size_t theirs, std::vector<Entry> &entries, bool types)
{
	if (!host::List(folder, theirs, entries, types))
		return false;
	std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.name < b.name; });
	return true;
}

// The logs among a folder's entries: StartLog.txt in any case, whatever
// kind of file (one that is no regular file is said when it is read).
std::vector<std::string> LogsAmong(const std::string &folder, const std::vector<Entry> &entries)
{
	std::vector<std::string> logs;
	for (const Entry &entry : entries)
		if (Folded(entry.name) == Folded(LOG_NAME))
			logs.push_back(host::Join(folder, entry.name));
	return logs;
}

// The logs in a machine's folder: StartLog.txt in any case, whatever kind
// of file, a link among them (refused when it is read).  The names tarvel
// gives it on Linux and on DOS are looked up at once, and the folder of
// set-aside logs with them, by one way into the folder; only a folder with
// neither log, or where both are one file, is listed.  earlier is whether
// the set-aside logs' folder is there, and how: a folder or a link.
// Nothing past the admin's part of the path is followed.  False, errno
// set, when it cannot be looked into.
bool LogsIn(const std::string &folder, size_t theirs, std::vector<std::string> &logs, host::Kind *earlier)
{
	static const std::vector<std::string> names = [] {
		std::string name = LOG_NAME;
		for (char &c : name)
			c = c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c;
		return std::vector<std::string>{name, LOG_NAME, EARLIER_FOLDER};
	}();
	std::vector<host::Seen> looked;
	if (!host::LookIn(folder, theirs, names, looked)) {
		// The machine's folder itself became a link on the way.
		if (errno == ELOOP)
			return false;
		looked.assign(names.size(), host::Seen());
	}
	const host::Seen &upper = looked[0], &mixed = looked[1];
	*earlier = looked[2].there ? looked[2].status.kind : host::Kind::Other;
	// Both names one file: the share ignores case (as Windows does), and
	// its listing tells the name the log has.
	if (!(upper.there && mixed.there && upper.status.id == mixed.status.id)) {
		if (upper.there)
			logs.push_back(host::Join(folder, names[0]));
		if (mixed.there)
			logs.push_back(host::Join(folder, names[1]));
		if (!logs.empty())
			return true;
	}
	std::vector<Entry> entries;
	if (!Listed(folder, theirs, entries, false))
		return false;
	logs = LogsAmong(folder, entries);
	return true;
}

// A set-aside log's name: StartLog-*.txt in any case.
bool SetAside(const std::string &name)
{
	static const std::string head = Folded(SET_ASIDE_HEAD), tail = Folded(SET_ASIDE_TAIL);
	if (name.size() < head.size() + tail.size())
		return false;
	std::string folded = Folded(name);
	return folded.compare(0, head.size(), head) == 0 &&
	    folded.compare(folded.size() - tail.size(), tail.size(), tail) == 0;
}

// The set-aside logs of machine in its folder earlier, found in a share:
// the first MOST_SET_ASIDE in name order, each whatever kind of file (one
// that is no regular file refused when it is read); those past them one
// input refused, their number said.  A link in the folder's place is
// refused; a folder that cannot be listed is said and shown.
void AddSetAside(const std::string &earlier, size_t theirs, const std::string &machine, std::vector<Input> &inputs,
    const Complain &complain)
{
	std::vector<Entry> entries;
	if (!host::List(earlier, theirs, entries, false)) {
		int error = errno;
		if (error == ELOOP)
			inputs.push_back({earlier, machine, false, theirs, Trouble::Link});
		else if (error != ENOENT && error != ENOTDIR) {
			complain(SystemError(earlier, error));
			inputs.push_back({earlier, machine, false, theirs, Trouble::Unreadable, error});
		}
		return;
	}
	entries.erase(std::remove_if(entries.begin(), entries.end(), [](const Entry &e) { return !SetAside(e.name); }),
	    entries.end());
	std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.name < b.name; });
	for (size_t n = 0; n < entries.size() && n < MOST_SET_ASIDE; n++)
		inputs.push_back({host::Join(earlier, entries[n].name), machine, false, theirs});
	if (entries.size() > MOST_SET_ASIDE)
		inputs.push_back(
		    {earlier, machine, false, theirs, Trouble::Many, (int)(entries.size() - MOST_SET_ASIDE)});
}

// Folders of a share that are no machine's.
bool Litter(const std::string &name)
{
	return name == "lost+found" || name[0] == '.';
}

}  // namespace

Input CurrentLog()
{
	return {LOG_NAME, FolderName(LOG_NAME)};
}

namespace {

// What a look at each input found, a block of them at a time: the looks
// taken by the workers, the block then gone through in order.
const size_t LOOKED_AT_ONCE = 1 << 14;
struct Look {
	host::Status status;
	bool known = false;
};

// An operand as the system finds it: its path, the machine it names (its
// folder's when no name is given, but for a folder), whether it is a
// folder, and what the look at it found.
struct Operand {
	std::string path, name;
	bool folder = false, known = false;
	host::Status status = {};
};

Operand Split(const std::string &operand)
{
	size_t equals = operand.find('=');
	Operand o{operand, ""};
	if (equals != std::string::npos && equals > 0 &&
	    host::LastSeparator(operand.substr(0, equals)) == std::string::npos && !host::Readable(operand)) {
		o.path = operand.substr(equals + 1);
		o.name = operand.substr(0, equals);
	}
	o.known = o.path != "-" && host::Look(o.path, o.status);
	o.folder = o.known && o.status.kind == host::Kind::Folder;
	if (!o.folder && o.name.empty())
		o.name = o.path == "-" ? "-" : FolderName(o.path);
	return o;
}

// What a machine's folder of a fleet holds.
struct MachineFolder {
	std::vector<std::string> logs;
	bool looked = false;
	int error = 0;
	host::Kind earlier = host::Kind::Other;  // its set-aside logs' folder, if there
};

// What a look at an input found, kept in it.
void Keep(Input &input, const host::Status &status)
{
	input.looked = true;
	input.kind = status.kind;
	input.id = status.id;
	input.links = status.links;
}

bool AddSplit(Operand &&operand, std::vector<Input> &inputs, const Complain &complain, size_t jobs)
{
	const std::string &path = operand.path, &name = operand.name;
	if (!operand.folder) {
		inputs.push_back({std::move(operand.path), std::move(operand.name)});
		if (operand.known)
			Keep(inputs.back(), operand.status);
		return true;
	}
	std::string folder = Trimmed(path);
	std::vector<Entry> entries;
	if (!Listed(folder, folder.size(), entries, true)) {
		complain(SystemError(folder, errno));
		return false;
	}
	// A machine's folder: its logs are found there, the folder is the
	// admin's, and so are its set-aside logs, the folder of them in any
	// case as the listing gives it.
	std::vector<std::string> logs = LogsAmong(folder, entries);
	for (const std::string &log : logs)
		inputs.push_back({log, !name.empty() ? name : FolderName(log), false, folder.size()});
	if (!logs.empty()) {
		std::string machine = inputs.back().machine;
		for (const Entry &entry : entries)
			if (Folded(entry.name) == EARLIER_FOLDER && (entry.folder || entry.link)) {
				std::string earlier = host::Join(folder, entry.name);
				if (entry.link)
					inputs.push_back({earlier, machine, false, folder.size(), Trouble::Link});
				else
					AddSetAside(earlier, folder.size(), machine, inputs, complain);
			}
		return true;
	}

	// A fleet's folder: a machine a folder, whether its log came or not.
	// A link in a machine's place is not followed: its machine is shown,
	// its log refused.  The folders are looked into by the workers, a
	// block at a time, and taken in name order.
	size_t before = inputs.size(), with_logs = 0;
	inputs.reserve(before + entries.size());
	std::vector<MachineFolder> held;
	for (size_t first = 0; first < entries.size(); first += LOOKED_AT_ONCE) {
		held.assign(std::min(entries.size() - first, LOOKED_AT_ONCE), MachineFolder());
		Ranges(held.size(), jobs, [&](size_t begin, size_t end) {
			for (size_t n = begin; n < end; n++) {
				const Entry &entry = entries[first + n];
				if (!entry.folder || entry.link || Litter(entry.name))
					continue;
				held[n].looked = LogsIn(
				    host::Join(folder, entry.name), folder.size(), held[n].logs, &held[n].earlier);
				held[n].error = held[n].looked ? 0 : errno;
			}
		});
		for (size_t n = 0; n < held.size(); n++) {
			const Entry &entry = entries[first + n];
			if ((!entry.folder && !entry.link) || Litter(entry.name))
				continue;
			std::string machine = host::Join(folder, entry.name);
			if (entry.link) {
				inputs.push_back({machine, entry.name, false, folder.size(), Trouble::Link});
				continue;
			}
			if (!held[n].looked) {
				if (held[n].error == ELOOP) {
					inputs.push_back({machine, entry.name, false, folder.size(), Trouble::Link});
					continue;
				}
				// Said, and shown: its row tells why it was not read.
				complain(SystemError(machine, held[n].error));
				inputs.push_back(
				    {machine, entry.name, false, folder.size(), Trouble::Unreadable, held[n].error});
				continue;
			}
			for (const std::string &log : held[n].logs)
				inputs.push_back({log, entry.name, false, folder.size()});
			if (held[n].logs.empty())
				inputs.push_back({"", entry.name, true, folder.size()});
			with_logs += !held[n].logs.empty();
			// Its set-aside logs: a link in their folder's place refused,
			// a file there no folder of them.
			std::string earlier = host::Join(machine, EARLIER_FOLDER);
			if (held[n].earlier == host::Kind::Link)
				inputs.push_back({earlier, entry.name, false, folder.size(), Trouble::Link});
			else if (held[n].earlier == host::Kind::Folder)
				AddSetAside(earlier, folder.size(), entry.name, inputs, complain);
		}
	}
	if (with_logs == 0) {
		inputs.resize(before);
		complain(folder + " holds no machine's log: is the share mounted?");
		return false;
	}
	return true;
}

}  // namespace

bool AddOperand(const std::string &operand, std::vector<Input> &inputs, const Complain &complain, size_t jobs)
{
	return AddSplit(Split(operand), inputs, complain, jobs);
}

void Unique(std::vector<Input> &inputs, const Complain &complain, size_t jobs)
{
	// One file is read once for a machine, and a file the admin named
	// once whatever its name; the share's are looked at without a link
	// followed, and one file in several machines' folders is read for each.
	// The files looked at by the workers a block at a time; then sorted by
	// file, each file's inputs in their order, to find which are kept.
	struct Seen {
		host::FileId id;
		size_t input;
		unsigned long links;
	};
	std::vector<Seen> seen;
	for (size_t first = 0; first < inputs.size(); first += LOOKED_AT_ONCE) {
		size_t block = std::min(inputs.size() - first, LOOKED_AT_ONCE);
		Ranges(block, jobs, [&](size_t begin, size_t end) {
			for (size_t n = begin; n < end; n++) {
				Input &input = inputs[first + n];
				if (input.looked || input.none || input.path == "-" || input.refused != Trouble::None)
					continue;
				host::Status status;
				if (!(input.found() ? host::LookFound(input.path, input.theirs, status) :
						      host::Look(input.path, status)))
					continue;
				if (input.found() && status.kind == host::Kind::Link)
					input.refused = Trouble::Link;
				Keep(input, status);
			}
		});
		// Read for one machine once: a file the admin named, or one found
		// regular in a share.
		for (size_t i = first; i < first + block; i++)
			if (inputs[i].looked && inputs[i].refused == Trouble::None &&
			    (!inputs[i].found() || inputs[i].kind == host::Kind::Regular))
				seen.push_back({inputs[i].id, i, inputs[i].links});
	}
	SortInParallel(
	    seen, jobs, [](const Seen &a, const Seen &b) { return a.id != b.id ? a.id < b.id : a.input < b.input; });
	std::vector<char> dropped(inputs.size(), 0);
	std::vector<size_t> group;  // a file's inputs kept so far
	for (size_t n = 0; n < seen.size(); n++) {
		if (n == 0 || seen[n].id != seen[n - 1].id)
			group.clear();
		const Input &input = inputs[seen[n].input];
		if (std::any_of(group.begin(), group.end(),
			[&](size_t k) { return !input.found() || inputs[k].machine == input.machine; }))
			dropped[seen[n].input] = 1;
		else
			group.push_back(seen[n].input);
	}
	// The kept moved up, each where it now is.
	std::vector<size_t> now(inputs.size());
	size_t kept = 0;
	for (size_t i = 0; i < inputs.size(); i++) {
		if (dropped[i])
			continue;
		now[i] = kept;
		if (kept != i)
			inputs[kept] = std::move(inputs[i]);
		kept++;
	}
	inputs.resize(kept);
	// Each file's inputs kept, file by file.
	std::vector<size_t> same;
	for (size_t n = 0; n < seen.size(); n++) {
		if (!dropped[seen[n].input])
			same.push_back(now[seen[n].input]);
		if (n + 1 < seen.size() && seen[n + 1].id == seen[n].id)
			continue;
		unsigned long names = seen[n].links;
		if (same.size() > 1) {
			// One file in several machines' folders: each reads it.
			std::string machines;
			for (size_t k = 0; k < same.size(); k++) {
				Input &input = inputs[same[k]];
				machines += (k > 0 ? k + 1 == same.size() ? " and " : ", " : "") + input.machine;
				for (size_t m = 0; m < same.size(); m++)
					if (m != k && (input.shared == nullptr || input.shared->size() < 256)) {
						if (input.shared == nullptr)
							input.shared = std::make_shared<std::string>();
						*input.shared +=
						    (input.shared->empty() ? "" : ", ") + inputs[same[m]].machine;
					}
			}
			complain(inputs[same[0]].path + ": one file in the folders of " + machines +
			    ": read for each, marked shared");
		} else if (inputs[same[0]].found() && names > 1) {
			Input &input = inputs[same[0]];
			input.shared = std::make_shared<std::string>("a file of " + std::to_string(names) + " names");
			complain(input.path + ": " + *input.shared + ": read, marked shared");
		}
		same.clear();
	}
}

bool ReadFiles0(const std::string &path, std::vector<Input> &inputs, const Complain &complain, size_t jobs)
{
	bool named = true;
	FILE *file = path == "-" ? stdin : host::Open(path, "rb");
	if (file == nullptr)
		throw Failure(SystemError(path, errno));
	std::unique_ptr<FILE, int (*)(FILE *)> closed(file, [](FILE *f) { return f == stdin ? 0 : std::fclose(f); });
	// Room for the names a list of its size may hold, so that the inputs
	// are not moved as they come: room only, no memory touched.
	host::Status status;
	if (file != stdin && host::Look(file, status) && status.kind == host::Kind::Regular)
		inputs.reserve(inputs.size() + (size_t)std::min<unsigned long long>(status.size / 16, 1ULL << 24));
	// The entries a block at a time: looked at by the workers, added in
	// their order.
	std::string names;         // the block's names, each ended by its NUL
	std::vector<size_t> ends;  // where each name ends in names
	std::vector<Operand> operands;
	auto add = [&] {
		operands.assign(ends.size(), Operand());
		Ranges(ends.size(), jobs, [&](size_t begin, size_t end) {
			for (size_t n = begin; n < end; n++) {
				size_t from = n > 0 ? ends[n - 1] + 1 : 0;
				operands[n] = Split(names.substr(from, ends[n] - from));
			}
		});
		for (Operand &operand : operands)
			named = AddSplit(std::move(operand), inputs, complain, jobs) && named;
		names.clear();
		ends.clear();
	};
	// Read a block at a time, each name up to its NUL, the names kept in
	// one string for the workers to take apart.
	auto ended = [&] {
		ends.push_back(names.size());
		names += '\0';
	};
	std::vector<char> block(64 * 1024);
	size_t got;
	while ((got = std::fread(block.data(), 1, block.size(), file)) > 0) {
		for (const char *at = block.data(), *end = at + got; at < end;) {
			const char *nul = static_cast<const char *>(std::memchr(at, '\0', (size_t)(end - at)));
			size_t begun = ends.empty() ? 0 : ends.back() + 1;
			names.append(at, nul != nullptr ? nul : end);
			if (nul == nullptr)
				break;
			at = nul + 1;
			if (names.size() == begun) {
				add();  // what came before said as it was
				throw Failure(path + ": an empty file name");
			}
			ended();
			if (ends.size() == LOOKED_AT_ONCE)
				add();
		}
	}
	if (names.size() > (ends.empty() ? 0 : ends.back() + 1))
		ended();
	int error = std::ferror(file) ? errno : 0;
	add();
	if (error != 0)
		throw Failure(SystemError(path, error));
	return named;
}

MachineIndex::MachineIndex(const std::vector<Input> &inputs) : inputs_(inputs), sorted_(inputs.size())
{
	std::iota(sorted_.begin(), sorted_.end(), 0);
	std::stable_sort(sorted_.begin(), sorted_.end(),
	    [&](size_t a, size_t b) { return inputs[a].machine < inputs[b].machine; });
	for (size_t n = 0; n < sorted_.size(); n++)
		if (n == 0 || inputs[sorted_[n]].machine != inputs[sorted_[n - 1]].machine)
			starts_.push_back(n);
}

Machine MachineIndex::operator[](size_t k) const
{
	size_t begin = starts_[k], end = k + 1 < starts_.size() ? starts_[k + 1] : sorted_.size();
	Machine machine{inputs_[sorted_[begin]].machine, {}};
	machine.logs.assign(sorted_.begin() + (long)begin, sorted_.begin() + (long)end);
	return machine;
}

void ForEachMachine(const std::vector<Input> &inputs, const std::function<void(const Machine &)> &each)
{
	MachineIndex machines(inputs);
	for (size_t k = 0; k < machines.size(); k++)
		each(machines[k]);
}

std::vector<Machine> Machines(const std::vector<Input> &inputs, MachineOrder order, size_t jobs)
{
	std::vector<Machine> machines;
	if (order == MachineOrder::ByName) {
		// Sorted, then grouped: no index of names beside the machines.
		std::vector<size_t> sorted(inputs.size());
		std::iota(sorted.begin(), sorted.end(), 0);
		std::stable_sort(sorted.begin(), sorted.end(),
		    [&](size_t a, size_t b) { return inputs[a].machine < inputs[b].machine; });
		size_t names = 0;
		for (size_t n = 0; n < sorted.size(); n++)
			names += n == 0 || inputs[sorted[n]].machine != inputs[sorted[n - 1]].machine;
		machines.reserve(names);
		for (size_t i : sorted) {
			if (machines.empty() || machines.back().name != inputs[i].machine)
				machines.push_back({inputs[i].machine, {}});
			machines.back().logs.push_back(i);
		}
		return machines;
	}
	// The inputs sorted by name, then each name's in order; the names then
	// put in the order of their first input, and the machines made.
	std::vector<size_t> sorted(inputs.size());
	std::iota(sorted.begin(), sorted.end(), 0);
	SortInParallel(sorted, jobs, [&](size_t a, size_t b) {
		int named = inputs[a].machine.compare(inputs[b].machine);
		return named != 0 ? named < 0 : a < b;
	});
	std::vector<size_t> first(inputs.size(), SIZE_MAX);  // by an input: where its name's run in sorted begins
	for (size_t n = 0; n < sorted.size(); n++)
		if (n == 0 || inputs[sorted[n]].machine != inputs[sorted[n - 1]].machine)
			first[sorted[n]] = n;
	std::vector<size_t> runs;
	for (size_t at : first)
		if (at != SIZE_MAX)
			runs.push_back(at);
	machines.resize(runs.size());
	Ranges(runs.size(), jobs, [&](size_t begin, size_t end) {
		for (size_t m = begin; m < end; m++) {
			size_t from = runs[m], to = from + 1;
			while (to < sorted.size() && inputs[sorted[to]].machine == inputs[sorted[from]].machine)
				to++;
			machines[m] = {
			    inputs[sorted[from]].machine, {sorted.begin() + (long)from, sorted.begin() + (long)to}};
		}
	});
	return machines;
}

namespace {

// Where a path's last name stands: its folder's real path and the name.
std::string Where(const std::string &path)
{
	size_t slash = host::LastSeparator(path);
	std::string real = host::RealPath(slash == std::string::npos ? "." : path.substr(0, slash + 1));
	return real.empty() ? path : host::Join(real, path.substr(slash + 1));
}

}  // namespace

void Logs::refuse(std::initializer_list<const ReplacedFile *> outputs, size_t jobs)
{
	for (const ReplacedFile *output : outputs)
		if (output != nullptr)
			outputs_.push_back(output);
	if (outputs_.empty())
		return;
	// One look at each log, whatever the outputs.  An output named where
	// a log is refuses the run; a file of the share that is an output
	// under another name (a peer's hard link to it) is that log's own
	// trouble, and the output is made new, never written through it.
	// The look Unique took where it took one.
	std::vector<Look> looks;
	for (size_t first = 0; first < inputs_.size(); first += LOOKED_AT_ONCE) {
		looks.assign(std::min(inputs_.size() - first, LOOKED_AT_ONCE), Look());
		Ranges(looks.size(), jobs, [&](size_t begin, size_t end) {
			for (size_t n = begin; n < end; n++) {
				const Input &input = inputs_[first + n];
				host::Status &status = looks[n].status;
				if (input.none || input.path == "-" || input.refused != Trouble::None)
					continue;
				if (input.looked) {
					looks[n].known = true;
					status.id = input.id;
				} else
					looks[n].known = input.found() ? host::LookFound(input.path, input.theirs, status) :
									 host::Look(input.path, status);
			}
		});
		for (size_t n = 0; n < looks.size(); n++) {
			if (!looks[n].known)
				continue;
			Input &input = inputs_[first + n];
			for (const ReplacedFile *output : outputs_)
				if (output->is(looks[n].status.id)) {
					if (input.found() && Where(input.path) != Where(output->path())) {
						input.refused = Trouble::Output;
						continue;
					}
					throw Failure(output->path() + ": the output is one of the logs read" +
					    (input.path != output->path() ? ": " + input.path : ""));
				}
		}
	}
}

std::unique_ptr<LogStream> Logs::open(size_t i, Found *found, unsigned long long *left)
{
	const Input &input = inputs_[i];
	if (input.none)
		return nullptr;
	if (input.refused != Trouble::None) {
		if (input.refused != Trouble::Unreadable)
			note(input.path + ": " + TroubleText(input.refused, input.error) + ": not read", found);
		lose(i, found, input.refused, input.error);
		return nullptr;
	}
	std::unique_ptr<LogStream> log;
	if (found == nullptr)
		log = std::make_unique<LogStream>(input.path, input.machine, complain_, warn_);
	else
		log = std::make_unique<LogStream>(
		    input.path, input.machine,
		    [found](const std::string &what) { found->said.push_back({false, what}); },
		    [found](const std::string &line) { found->said.push_back({true, line}); });
	if (!log->open(input.theirs, most_bytes_)) {
		lose(i, found, log->trouble(), log->error());
		return nullptr;
	}
	for (const ReplacedFile *output : outputs_)
		if (output->is(log->id())) {
			note(output->path() + ": the output is one of the logs read", found);
			lose(i, found, Trouble::Output);
			return nullptr;
		}
	if (left != nullptr && input.found()) {
		if (log->size() > *left) {
			note(input.path + ": " + TroubleText(Trouble::Together, 0) + " (" +
				Thousands((long long)log->size()) + " bytes): not read",
			    found);
			lose(i, found, Trouble::Together);
			return nullptr;
		}
		*left -= log->size();
	}
	(found != nullptr ? found->read : read_)++;
	return log;
}

void Logs::done(size_t i, const LogStream &log, Found *found)
{
	if (log.failed())
		lose(i, found, Trouble::Cut, log.error());
	bool &alien = found != nullptr ? found->alien : alien_;
	alien = alien || log.alien();
}

void Logs::join(Found &found)
{
	for (const auto &[warned, line] : found.said)
		(warned ? warn_ : complain_)(line);
	unread_ += found.unread;
	read_ += found.read;
	failed_ = failed_ || found.failed;
	alien_ = alien_ || found.alien;
	found = Found();
}

// Each log's slot is written only by whoever reads that log.
void Logs::lose(size_t i, Found *found, Trouble trouble, int error)
{
	(found != nullptr ? found->failed : failed_) = true;
	// The set-aside logs past the most read are each a log not read.
	if (trouble_[i].kind == Trouble::None)
		(found != nullptr ? found->unread : unread_) += trouble == Trouble::Many ? (size_t)error : 1;
	if (trouble_[i].kind == Trouble::None)
		trouble_[i] = {trouble, error};
}

void Logs::readTogether(const Machine &machine, const std::function<void(const Start &)> &each,
    std::vector<Reading> *readings, Found *found)
{
	// Each start held in 8 bytes: its moment since the first a log can
	// give, its log's slot and whether it is a header; its weekday is its
	// day's, as a header with another is no log's.  The logs found in a
	// share take most_bytes_ in all, so they hold at most a log's starts.
	using Held = uint64_t;
	constexpr int SLOT_BITS = 24, MOMENT_SHIFT = SLOT_BITS + 1;
	constexpr Held SLOTS = Held(1) << SLOT_BITS;
	constexpr Day FIRST_DAY = std::chrono::sys_days(std::chrono::year(1) / 1 / 1).time_since_epoch().count();
	constexpr Day LAST_DAY = std::chrono::sys_days(std::chrono::year(9999) / 12 / 31).time_since_epoch().count();
	static_assert(Moment(LAST_DAY - FIRST_DAY + 1) * 24 * 60 * MINUTE_SECONDS < Moment(1) << (64 - MOMENT_SHIFT),
	    "the moments of years 1 to 9999 fit");
	const Moment FIRST = MomentOf(FIRST_DAY, 0, 0, 0);
	std::vector<Held> held;
	// In time order, a log's starts of one second together and in the
	// log's own order (a clock set back puts a log's seconds out of
	// order); of each second, the starts of the log that holds the most of
	// them, the first such log on a tie, handed to kept.
	auto keep = [&held](auto &&kept) {
		std::stable_sort(held.begin(), held.end(), [](Held a, Held b) { return a >> 1 < b >> 1; });
		for (size_t at = 0; at < held.size();) {
			size_t most = at, most_starts = 0, end = at;
			while (end < held.size() && held[end] >> MOMENT_SHIFT == held[at] >> MOMENT_SHIFT) {
				size_t run = end;
				while (end < held.size() && held[end] >> 1 == held[run] >> 1)
					end++;
				if (end - run > most_starts) {
					most = run;
					most_starts = end - run;
				}
			}
			for (size_t n = most; n < most + most_starts; n++)
				kept(held[n]);
			at = end;
		}
	};
	unsigned long long left = most_bytes_;
	Held slot = 0;
	if (readings != nullptr)
		readings->clear();
	for (size_t k = 0; k < machine.logs.size(); k++) {
		// Slots run out only for the admin's many logs: those read so far
		// become one, the first, which is what the rest are weighed against.
		if (slot == SLOTS) {
			size_t out = 0;
			keep([&](Held start) { held[out++] = start & ~((SLOTS - 1) << 1); });
			held.resize(out);
			slot = 1;
		}
		Reading reading = read(
		    machine.logs[k], found,
		    [&](const Start &start) {
			    held.push_back(
				(Held)(start.moment() - FIRST) << MOMENT_SHIFT | slot << 1 | (Held)start.first_of_day);
		    },
		    &left);
		slot++;
		if (readings != nullptr)
			readings->push_back(reading);
	}
	keep([&](Held kept) {
		Moment moment = (Moment)(kept >> MOMENT_SHIFT) + FIRST;
		Start start;
		start.day = DayOfMoment(moment);
		long long time = moment - MomentOf(start.day, 0, 0, 0), minutes = time / MINUTE_SECONDS;
		start.weekday = WeekdayOf(start.day);
		start.hour = (int)(minutes / 60);
		start.minute = (int)(minutes % 60);
		start.second = (int)(time % MINUTE_SECONDS);
		start.first_of_day = (kept & 1) != 0;
		each(start);
	});
}
