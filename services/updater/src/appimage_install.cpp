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
#include "platform/unique.hpp"
#include "updater/install.hpp"
#include "updater/log_target.hpp"
#include "updater/os_error.hpp"

namespace moravel::updater {
namespace {

constexpr std::string_view staged_suffix = ".moravel-update-XXXXXX";
constexpr std::string_view not_an_appimage =
    "the update package is not an AppImage (an ELF file with the AppImage type-2 magic)";
constexpr std::string_view not_in_archive = "binary for the current target not found in the archive";

class FileWriter {
 public:
  // Takes over an open file, private (0600) until finish() gives it its permission bits.
  static FileWriter adopt(int fd) { return FileWriter(fd); }

  // Writes at `offset`, so that the blocks of a sparse archive entry land in their places.
  Result<void> write_at(const void* data, std::size_t size, off_t offset) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::size_t written = 0;
    while (written < size) {
      ssize_t count = ::pwrite(fd_.get(), bytes + written, size - written, offset + static_cast<off_t>(written));
      if (count < 0) {
        if (errno == EINTR) continue;
        return os_error(errno);
      }
      written += static_cast<std::size_t>(count);
    }
    return {};
  }

  Result<void> set_size(off_t size) {
    if (::ftruncate(fd_.get(), size) != 0) return os_error(errno);
    return {};
  }

  // Sets the permission bits (and the modification time when given).
  Result<void> finish(mode_t mode, std::optional<timespec> modified = std::nullopt) {
    if (::fchmod(fd_.get(), mode) != 0) return os_error(errno);
    if (modified) {
      timespec times[2] = {{0, UTIME_OMIT}, *modified};
      if (::futimens(fd_.get(), times) != 0) return os_error(errno);
    }
    return {};
  }

  // Puts the contents on disk, then closes.
  Result<void> sync_and_close() {
    if (::fsync(fd_.get()) != 0) return os_error(errno);
    if (const int error = fd_.close(); error != 0) return os_error(error);
    return {};
  }

 private:
  explicit FileWriter(int fd) : fd_(fd) {}
  UniqueFd fd_;
};

bool is_gzip(const std::uint8_t* data, std::size_t size) {
  return size >= 3 && data[0] == 0x1f && data[1] == 0x8b && data[2] == 0x08;
}

bool has_appimage_extension(const char* path) {
  return path != nullptr && std::filesystem::path(path).extension() == ".AppImage";
}

// Copies the current entry's data to the open file with the entry's permission bits and
// modification time. Set-id and sticky bits are not carried over.
Result<void> unpack_entry(archive* reader, archive_entry* entry, FileWriter& file) {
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
    MORAVEL_TRY(file.write_at(block, size, static_cast<off_t>(offset)));
  }
  // A sparse entry may end in a hole.
  if (archive_entry_size_is_set(entry) != 0) {
    MORAVEL_TRY(file.set_size(static_cast<off_t>(archive_entry_size(entry))));
  }
  std::optional<timespec> modified;
  if (archive_entry_mtime_is_set(entry))
    modified = timespec{archive_entry_mtime(entry), archive_entry_mtime_nsec(entry)};
  return file.finish(archive_entry_perm(entry) & 0777, modified);
}

// Unpacks the first regular file whose name ends in ".AppImage" into the open file.
Result<void> extract_appimage(const std::uint8_t* data, std::size_t size, FileWriter& file) {
  Unique<archive, archive_read_free> reader(archive_read_new());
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
    return unpack_entry(reader.get(), entry, file);
  }
  return fail(std::string(not_in_archive));
}

Result<void> write_raw(const std::uint8_t* data, std::size_t size, FileWriter& file, mode_t mode) {
  MORAVEL_TRY(file.write_at(data, size, 0));
  return file.finish(mode);
}

// The new program goes to a temporary file beside the old one, so that the final rename stays
// on one file system and swaps the two in one step.
struct StagedFile {
  std::filesystem::path path;
  FileWriter writer;
};

std::string staged_prefix(const std::filesystem::path& extract_path) {
  std::string suffix(staged_suffix);
  return "." + extract_path.filename().string() + suffix.substr(0, suffix.size() - 6);
}

// A crash before the rename leaves its temporary file; the shell runs once per user, so a
// temporary file found by the next installation is such a leftover.
void remove_leftover_staged_files(const std::filesystem::path& extract_path) {
  const std::string prefix = staged_prefix(extract_path);
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(extract_path.parent_path(), error)) {
    std::string name = entry.path().filename().string();
    if (name.size() == prefix.size() + 6 && name.starts_with(prefix)) {
      log::debug(log_target, "removing {} left by an interrupted update", name);
      std::filesystem::remove(entry.path(), error);
    }
  }
}

Result<StagedFile> stage_beside(const std::filesystem::path& extract_path) {
  remove_leftover_staged_files(extract_path);
  std::string pattern = (extract_path.parent_path() / staged_prefix(extract_path)).string() + "XXXXXX";
  int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return os_error(errno);
  return StagedFile{std::filesystem::path(pattern), FileWriter::adopt(fd)};
}

Result<void> check_staged_head(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return os_error(errno);
  std::uint8_t head[appimage_head_size] = {};
  ssize_t count = ::pread(fd.get(), head, sizeof head, 0);
  fd.reset();
  std::size_t have = count > 0 ? static_cast<std::size_t>(count) : 0;
  if (!is_appimage(head, have)) return fail(std::string(not_an_appimage));
  return {};
}

Result<void> sync_directory(const std::filesystem::path& dir) {
  UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return os_error(errno);
  if (::fsync(fd.get()) != 0) return os_error(errno);
  return {};
}

Result<void> write_staged(const std::uint8_t* data, std::size_t size, const std::filesystem::path& target,
                          FileWriter& writer, mode_t mode) {
  if (is_gzip(data, size)) {
    log::debug(log_target, "extracting AppImage");
    MORAVEL_TRY(extract_appimage(data, size, writer));
    return check_staged_head(target);
  }
  log::debug(log_target, "rewriting AppImage");
  return write_raw(data, size, writer, mode);
}

}  // namespace

bool is_appimage(const std::uint8_t* data, std::size_t size) noexcept {
  static constexpr std::uint8_t elf[] = {0x7f, 'E', 'L', 'F'};
  static constexpr std::uint8_t type_2[] = {'A', 'I', 0x02};
  return size >= appimage_head_size && std::memcmp(data, elf, sizeof elf) == 0 &&
         std::memcmp(data + 8, type_2, sizeof type_2) == 0;
}

Result<void> install_appimage(const std::uint8_t* data, std::size_t size, const std::filesystem::path& extract_path) {
  struct stat current {};
  if (::stat(extract_path.c_str(), &current) != 0) return os_error(errno);
  // Anything else written over the AppImage would start no more ("Exec format error").
  if (!is_gzip(data, size) && !is_appimage(data, size)) return fail(std::string(not_an_appimage));
  mode_t mode = current.st_mode & 07777;

  auto staged = MORAVEL_TRY(stage_beside(extract_path));
  Result<void> installed = write_staged(data, size, staged.path, staged.writer, mode);
  // The path holds the old program or the new one at every instant: the new one is on disk
  // before it takes the name, and the directory entry is on disk before the restart.
  if (installed) installed = staged.writer.sync_and_close();
  if (installed && ::rename(staged.path.c_str(), extract_path.c_str()) != 0) installed = os_error(errno);
  if (!installed) {
    ::unlink(staged.path.c_str());
    return installed;
  }
  return sync_directory(extract_path.parent_path());
}

}  // namespace moravel::updater
