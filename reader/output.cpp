// Writing a file whole or not at all, and only where it was asked.
#include "output.h"

#include <cerrno>

#include "failure.h"

namespace {

std::string LinkRefused(const std::string &path)
{
	return path + ": a link: the output is not written through it";
}

}  // namespace

ReplacedFile::ReplacedFile(std::string path) : path_(std::move(path))
{
	host::Status status;
	if (host::OwnStream(path_)) {
		// Standard output by its name: where it leads is the admin's.
		in_place_ = own_ = true;
		exists_ = host::Look(path_, status);
		id_ = status.id;
		return;
	}
	if (!host::LookTarget(path_, status))
		return;  // nothing there: made new
	exists_ = true;
	id_ = status.id;
	switch (status.kind) {
	case host::Kind::Regular: return;
	case host::Kind::Device: in_place_ = true; return;
	case host::Kind::Link: {
		host::Status through;
		if (host::Look(path_, through) && through.kind == host::Kind::Regular) {
			id_ = through.id;
			refused_ = LinkRefused(path_);
			return;
		}
		throw Failure(LinkRefused(path_));
	}
	default: throw Failure(path_ + ": not a regular file");
	}
}

ReplacedFile::~ReplacedFile()
{
	if (in_place_ && file_ != nullptr)
		std::fclose(file_);
}

bool ReplacedFile::is(const host::FileId &id) const
{
	return exists_ && id_ == id;
}

void ReplacedFile::check() const
{
	if (!refused_.empty())
		throw Failure(refused_);
}

void ReplacedFile::open()
{
	check();
	if (in_place_) {
		// What was opened is the device looked at, or it is not written.
		host::Status opened;
		file_ = host::OpenInPlace(path_, opened);
		if (file_ == nullptr)
			throw Failure(errno == ELOOP ? LinkRefused(path_) : SystemError(path_, errno));
		if (!own_ && (opened.kind != host::Kind::Device || opened.id != id_)) {
			std::fclose(file_);
			file_ = nullptr;
			throw Failure(path_ + ": changed as it was opened: the output is not written to it");
		}
		return;
	}
	// Beside the target, as .NAME.XXXXXX where it has a name.
	size_t slash = host::LastSeparator(path_);
	std::string beside = path_.substr(0, slash + 1) + "." + path_.substr(slash + 1) + ".";
	if (!new_.make(path_, beside))
		throw Failure(SystemError(path_, errno));
	file_ = new_.file();
}

void ReplacedFile::commit()
{
	FILE *file = file_;
	file_ = nullptr;
	if (!in_place_) {
		if (!new_.commit())
			throw Failure(SystemError(path_, errno));
		committed_ = true;
		return;
	}
	bool whole = std::fflush(file) == 0 && !std::ferror(file);
	int error = errno;
	if (std::fclose(file) != 0 && whole) {
		whole = false;
		error = errno;
	}
	if (!whole)
		throw Failure(SystemError(path_, error));
	committed_ = true;
}

Outputs::Outputs(
    const std::string &calendar, const std::string &hours, const std::string &page, const std::string &output)
{
	const std::string *paths[] = {&calendar, &hours, &page, &output};
	for (size_t i = 0; i < files_.size(); i++)
		if (!paths[i]->empty())
			files_[i] = std::make_unique<ReplacedFile>(*paths[i]);
}

std::array<const ReplacedFile *, 4> Outputs::all() const
{
	return {files_[0].get(), files_[1].get(), files_[2].get(), files_[3].get()};
}

void Outputs::check() const
{
	for (const auto &file : files_)
		if (file != nullptr)
			file->check();
}

void Outputs::open()
{
	for (const auto &file : files_)
		if (file != nullptr)
			file->open();
}

bool Outputs::commit(std::initializer_list<Which> written, const Complain &complain)
{
	bool whole = true;
	for (Which which : written)
		if (files_[which] != nullptr)
			try {
				files_[which]->commit();
			} catch (const Failure &failure) {
				complain(failure.what());
				whole = false;
			}
	return whole;
}

bool Outputs::whole() const
{
	for (const auto &file : files_)
		if (file != nullptr && !file->committed())
			return false;
	return true;
}
