// Where startlog writes.
#include "output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

ReplacedFile::ReplacedFile(std::string path) : path_(std::move(path))
{
	struct stat status;
	if (stat(path_.c_str(), &status) == 0) {
		exists_ = true;
		regular_ = S_ISREG(status.st_mode);
		device_ = status.st_dev;
		inode_ = status.st_ino;
	}
}

ReplacedFile::~ReplacedFile()
{
	if (file_ != nullptr && file_ != stdout)
		std::fclose(file_);
	if (!temporary_.empty())
		unlink(temporary_.c_str());
}

bool ReplacedFile::is(dev_t device, ino_t inode) const
{
	return exists_ && device_ == device && inode_ == inode;
}

bool ReplacedFile::open()
{
	if (!regular_) {
		file_ = std::fopen(path_.c_str(), "w");
	} else {
		size_t slash = path_.rfind('/');
		std::string folder = slash == std::string::npos ? "" : path_.substr(0, slash + 1);
		std::string name = slash == std::string::npos ? path_ : path_.substr(slash + 1);
		std::string pattern = folder + "." + name + ".XXXXXX";
		int fd = mkstemp(&pattern[0]);
		if (fd >= 0) {
			temporary_ = pattern;
			// The mode a plain open would give, not mkstemp's 0600.
			mode_t mask = umask(0);
			umask(mask);
			if (fchmod(fd, 0666 & ~mask) != 0 || (file_ = fdopen(fd, "w")) == nullptr)
				close(fd);
		}
	}
	if (file_ == nullptr) {
		std::fprintf(stderr, "startlog: %s: %s\n", path_.c_str(), std::strerror(errno));
		return false;
	}
	return true;
}

bool ReplacedFile::commit()
{
	FILE *file = file_;
	file_ = nullptr;
	bool whole = std::fflush(file) == 0 && !std::ferror(file) && (!regular_ || fsync(fileno(file)) == 0);
	int error = errno;
	if (std::fclose(file) != 0 && whole) {
		whole = false;
		error = errno;
	}
	if (whole && regular_ && rename(temporary_.c_str(), path_.c_str()) != 0) {
		whole = false;
		error = errno;
	}
	if (!whole) {
		std::fprintf(stderr, "startlog: %s: %s\n", path_.c_str(), std::strerror(error));
		return false;
	}
	temporary_.clear();
	return true;
}

std::string TextName(const std::string &name)
{
	std::string out;
	for (unsigned char c : name) {
		if (c >= 0x20 && c != 0x7F) {
			out += (char)c;
			continue;
		}
		char escape[8];
		std::snprintf(escape, sizeof escape, c == '\n' ? "\\n" : c == '\r' ? "\\r" : c == '\t' ? "\\t" : "\\x%02x", c);
		out += escape;
	}
	return out;
}

// The length of the UTF-8 character at text, or 0 when it is not one.
static size_t Utf8Length(const unsigned char *text, size_t left)
{
	unsigned char c = text[0];
	size_t length = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
	if (length == 0 || length > left)
		return 0;
	for (size_t i = 1; i < length; i++)
		if ((text[i] & 0xC0) != 0x80)
			return 0;
	// Overlong forms, surrogates and code points past U+10FFFF.
	if ((c == 0xE0 && text[1] < 0xA0) || (c == 0xED && text[1] > 0x9F) || (c == 0xF0 && text[1] < 0x90) ||
	    (c == 0xF4 && text[1] > 0x8F))
		return 0;
	return length;
}

std::string XmlName(const std::string &name)
{
	const unsigned char *text = reinterpret_cast<const unsigned char *>(name.data());
	std::string out;
	for (size_t i = 0; i < name.size();) {
		size_t length = Utf8Length(text + i, name.size() - i);
		if (length == 0) {
			out += "\xEF\xBF\xBD";
			i++;
			continue;
		}
		unsigned char c = text[i];
		switch (c) {
		case '&': out += "&amp;"; break;
		case '<': out += "&lt;"; break;
		case '>': out += "&gt;"; break;
		case '"': out += "&quot;"; break;
		default:
			if (length > 1 || (c >= 0x20 && c != 0x7F))
				out.append(name, i, length);
		}
		i += length;
	}
	return out;
}
