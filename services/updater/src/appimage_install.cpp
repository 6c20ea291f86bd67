#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include "logging/log.hpp"
#include "updater/install.hpp"
#include "updater/log_target.hpp"
#include "updater/os_error.hpp"
#include "updater/temp_dir.hpp"

namespace moravel::updater {
namespace {

constexpr std::string_view saved_copy_prefix = "moravel-update-saved-";
constexpr std::string_view saved_copy_name = "current_app.AppImage";
constexpr std::string_view not_in_archive = "binary for the current target not found in the archive";

struct ArchiveDeleter {
  void operator()(archive* handle) const { archive_read_free(handle); }
};

class FileWriter {
 public:
  // A new file at `path`, private until finish() gives it its permission bits.
  static Result<FileWriter> create(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return os_error(errno);
    return FileWriter(fd);
  }
  ~FileWriter() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileWriter(FileWriter&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileWriter& operator=(FileWriter&&) = delete;
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  // Writes at `offset`, so that the blocks of a sparse archive entry land in their places.
  Result<void> write_at(const void* data, std::size_t size, off_t offset) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::size_t written = 0;
    while (written < size) {
      ssize_t count = ::pwrite(fd_, bytes + written, size - written, offset + static_cast<off_t>(written));
      if (count < 0) {
        if (errno == EINTR) continue;
        return os_error(errno);
      }
      written += static_cast<std::size_t>(count);
    }
    return {};
  }

  Result<void> set_size(off_t size) {
    if (::ftruncate(fd_, size) != 0) return os_error(errno);
    return {};
  }

  // Sets the permission bits (and the modification time when given), then closes.
  Result<void> finish(mode_t mode, std::optional<timespec> modified = std::nullopt) {
    if (::fchmod(fd_, mode) != 0) return os_error(errno);
    if (modified) {
      timespec times[2] = {{0, UTIME_OMIT}, *modified};
      if (::futimens(fd_, times) != 0) return os_error(errno);
    }
    int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) return os_error(errno);
    return {};
  }

 private:
  explicit FileWriter(int fd) : fd_(fd) {}
  int fd_;
};

bool is_gzip(const std::uint8_t* data, std::size_t size) {
  return size >= 3 && data[0] == 0x1f && data[1] == 0x8b && data[2] == 0x08;
}

bool has_appimage_extension(const char* path) {
  return path != nullptr && std::filesystem::path(path).extension() == ".AppImage";
}

// Copies the current entry's data to a new file at `target` with the entry's permission bits
// and modification time. Set-id and sticky bits are not carried over.
Result<void> unpack_entry(archive* reader, archive_entry* entry, const std::filesystem::path& target) {
  auto file = FileWriter::create(target);
  if (!file) return Unexpected<Error>(file.error());
  const void* block = nullptr;
  std::size_t size = 0;
  la_int64_t offset = 0;
  while (true) {
    int status = archive_read_data_block(reader, &block, &size, &offset);
    if (status == ARCHIVE_EOF) break;
    if (status < ARCHIVE_WARN) {
      const char* reason = archive_error_string(reader);
      return fail(reason != nullptr ? reason : "the archive entry could not be read");
    }
    if (auto written = file->write_at(block, size, static_cast<off_t>(offset)); !written) return written;
  }
  // A sparse entry may end in a hole.
  if (archive_entry_size_is_set(entry) != 0) {
    if (auto sized = file->set_size(static_cast<off_t>(archive_entry_size(entry))); !sized) return sized;
  }
  std::optional<timespec> modified;
  if (archive_entry_mtime_is_set(entry)) modified = timespec{archive_entry_mtime(entry), archive_entry_mtime_nsec(entry)};
  return file->finish(archive_entry_perm(entry) & 0777, modified);
}

// Unpacks the first regular file whose name ends in ".AppImage" to `target`.
Result<void> extract_appimage(const std::uint8_t* data, std::size_t size, const std::filesystem::path& target) {
  std::unique_ptr<archive, ArchiveDeleter> reader(archive_read_new());
  if (!reader) return fail(std::string(not_in_archive));
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
  if (archive_read_open_memory(reader.get(), data, size) != ARCHIVE_OK) return fail(std::string(not_in_archive));
  archive_entry* entry = nullptr;
  while (true) {
    int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF || status == ARCHIVE_FATAL) break;
    if (status == ARCHIVE_RETRY) continue;  // this entry cannot be read: skip it
    if (archive_entry_filetype(entry) != AE_IFREG || !has_appimage_extension(archive_entry_pathname(entry))) continue;
    return unpack_entry(reader.get(), entry, target);
  }
  return fail(std::string(not_in_archive));
}

Result<void> write_raw(const std::uint8_t* data, std::size_t size, const std::filesystem::path& target, mode_t mode) {
  auto file = FileWriter::create(target);
  if (!file) return Unexpected<Error>(file.error());
  if (auto written = file->write_at(data, size, 0); !written) return written;
  return file->finish(mode);
}

// A temporary directory on the same file system as the extract path, for the saved copy.
Result<TempDir> saved_copy_dir(const std::filesystem::path& extract_path, dev_t device) {
  for (const auto& candidate : temp_dir_candidates(extract_path)) {
    if (!candidate) continue;
    auto dir = TempDir::create_in(*candidate, saved_copy_prefix);
    if (!dir) return Unexpected<Error>(dir.error());
    struct stat info {};
    if (::stat(dir->path().c_str(), &info) != 0) return os_error(errno);
    if (info.st_dev == device) return dir;
    // Another file system: a rename there would not be atomic. The TempDir removes itself.
  }
  return fail("temp directory is not on the same mount point as the AppImage");
}

}  // namespace

Result<void> install_appimage(const std::uint8_t* data, std::size_t size, const std::filesystem::path& extract_path) {
  struct stat current {};
  if (::stat(extract_path.c_str(), &current) != 0) return os_error(errno);
  auto dir = saved_copy_dir(extract_path, current.st_dev);
  if (!dir) return Unexpected<Error>(dir.error());
  if (::chmod(dir->path().c_str(), 0700) != 0) return os_error(errno);
  mode_t mode = current.st_mode & 07777;

  std::filesystem::path saved = dir->path() / saved_copy_name;
  if (::rename(extract_path.c_str(), saved.c_str()) != 0) return os_error(errno);

  Result<void> installed;
  if (is_gzip(data, size)) {
    log::debug(log_target, "extracting AppImage");
    installed = extract_appimage(data, size, extract_path);
  } else {
    log::debug(log_target, "rewriting AppImage");
    installed = write_raw(data, size, extract_path, mode);
  }
  if (installed) return installed;
  // Put the previous program back; a failure to do so is the error that matters most.
  if (::rename(saved.c_str(), extract_path.c_str()) != 0) return os_error(errno);
  return installed;
}

}  // namespace moravel::updater
