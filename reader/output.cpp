// Writing a file whole or not at all.
#include "output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "failure.h"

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

void ReplacedFile::open()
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
	if (file_ == nullptr)
		throw Failure(SystemError(path_, errno));
}

void ReplacedFile::commit()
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
	if (!whole)
		throw Failure(SystemError(path_, error));
	temporary_.clear();
	committed_ = true;
}
