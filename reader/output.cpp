// Writing a file whole or not at all.
#include "output.h"

#include <cerrno>

#include "failure.h"

ReplacedFile::ReplacedFile(std::string path) : path_(std::move(path))
{
	host::Status status;
	if (host::Look(path_, status)) {
		exists_ = true;
		regular_ = status.kind == host::Kind::Regular;
		id_ = status.id;
	}
}

ReplacedFile::~ReplacedFile()
{
	if (file_ != nullptr && file_ != stdout)
		std::fclose(file_);
	if (!temporary_.empty())
		host::Remove(temporary_);
}

bool ReplacedFile::is(const host::FileId &id) const
{
	return exists_ && id_ == id;
}

void ReplacedFile::open()
{
	// Beside the target, as .NAME.XXXXXX.
	size_t slash = host::LastSeparator(path_);
	std::string beside = path_.substr(0, slash + 1) + "." + path_.substr(slash + 1) + ".";
	file_ = regular_ ? host::CreateNew(beside, temporary_) : host::Open(path_, "wb");
	if (file_ == nullptr)
		throw Failure(SystemError(path_, errno));
}

void ReplacedFile::commit()
{
	FILE *file = file_;
	file_ = nullptr;
	bool whole = std::fflush(file) == 0 && !std::ferror(file) && (!regular_ || host::Sync(file));
	int error = errno;
	if (std::fclose(file) != 0 && whole) {
		whole = false;
		error = errno;
	}
	if (whole && regular_ && !host::Replace(temporary_, path_)) {
		whole = false;
		error = errno;
	}
	if (!whole)
		throw Failure(SystemError(path_, error));
	temporary_.clear();
	committed_ = true;
}
