/*
 * Appends lines to one file under a mutex, counting its size from fstat after each open and from
 * the bytes written since. When a line would push a non-empty file past the limit, the file is
 * unlinked and recreated empty. Text that could not be written stays in pending_ and is sent first
 * by the next append, and a closed descriptor is reopened before writing.
 */
#include "logging/log_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace moravel::log {
namespace {

Unexpected<Error> os_error(int error_number) {
  return fail(fmt::format("{} (os error {})", std::strerror(error_number), error_number), error_number);
}

}  // namespace

Result<std::unique_ptr<LogFile>> LogFile::open(std::filesystem::path path, std::size_t max_size) {
  std::unique_ptr<LogFile> file(new LogFile(std::move(path), max_size));
  MORAVEL_TRY(file->reopen());
  if (file->size_ >= file->max_size_) MORAVEL_TRY(file->rotate());
  return file;
}

LogFile::~LogFile() = default;

std::size_t LogFile::current_size() const {
  std::lock_guard lock(mutex_);
  return size_;
}

Result<void> LogFile::append(std::string_view line) {
  std::lock_guard lock(mutex_);
  pending_.append(line);
  if (!fd_) MORAVEL_TRY(reopen());
  // With a maximum of 40000 and a size of 39990, a 20-byte line rotates first. A line longer than
  // the limit still goes into an empty file, since a size of 0 skips this check.
  if (size_ > 0 && size_ + pending_.size() > max_size_) {
    if (auto rotated = rotate(); !rotated) return rotated;
  }
  return write_pending();
}

Result<void> LogFile::reopen() {
  UniqueFd fd(::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
  if (!fd) return os_error(errno);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return os_error(errno);
  fd_ = std::move(fd);
  size_ = static_cast<std::size_t>(info.st_size);
  return {};
}

Result<void> LogFile::rotate() {
  fd_.reset();
  if (::unlink(path_.c_str()) != 0 && errno != ENOENT) return os_error(errno);
  return reopen();
}

Result<void> LogFile::write_pending() {
  std::size_t written = 0;
  while (written < pending_.size()) {
    ssize_t n = ::write(fd_.get(), pending_.data() + written, pending_.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      int error_number = errno;
      pending_.erase(0, written);
      size_ += written;
      return os_error(error_number);
    }
    written += static_cast<std::size_t>(n);
  }
  size_ += written;
  pending_.clear();
  return {};
}

}  // namespace moravel::log
