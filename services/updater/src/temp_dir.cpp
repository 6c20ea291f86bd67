/*
 * Creates uniquely named directories with mkdtemp and deletes each one, with its contents, when
 * the owning TempDir is destroyed or assigned over. A moved-from TempDir holds an empty path and
 * deletes nothing. temp_dir_candidates lists where such a directory may be made: TMPDIR or /tmp,
 * then the cache directory, then the directory of the extract path.
 */
#include "updater/temp_dir.hpp"

#include <stdlib.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <utility>

#include "platform/xdg_dirs.hpp"
#include "updater/os_error.hpp"

namespace moravel::updater {

Result<TempDir> TempDir::create_in(const std::filesystem::path& parent, std::string_view prefix) {
  // mkdtemp requires the template to end in exactly six 'X' characters.
  std::string pattern = (parent / (std::string(prefix) + "XXXXXX")).string();
  // mkdtemp replaces the X's in pattern's own buffer, so pattern then names the directory it
  // created.
  if (::mkdtemp(pattern.data()) == nullptr) return os_error(errno);
  return TempDir(std::filesystem::path(pattern));
}

TempDir::~TempDir() { remove(); }

TempDir::TempDir(TempDir&& other) noexcept : path_(std::exchange(other.path_, {})) {}

TempDir& TempDir::operator=(TempDir&& other) noexcept {
  if (this != &other) {
    remove();
    path_ = std::exchange(other.path_, {});
  }
  return *this;
}

void TempDir::remove() noexcept {
  if (path_.empty()) return;
  std::error_code ignored;
  // Errors are dropped because remove is noexcept and runs in the destructor, so a directory that
  // cannot be removed stays on disk.
  std::filesystem::remove_all(path_, ignored);
  path_.clear();
}

std::vector<std::optional<std::filesystem::path>> temp_dir_candidates(const std::filesystem::path& extract_path) {
  std::vector<std::optional<std::filesystem::path>> candidates;
  const char* tmpdir = std::getenv("TMPDIR");
  candidates.emplace_back(tmpdir != nullptr && tmpdir[0] != '\0' ? std::filesystem::path(tmpdir)
                                                                 : std::filesystem::path("/tmp"));
  // cache_dir's optional is stored as it is, so this candidate may be empty.
  candidates.push_back(platform::cache_dir());
  std::filesystem::path parent = extract_path.parent_path();
  // A bare file name such as "app" has an empty parent, so the current directory is used instead.
  candidates.emplace_back(parent.empty() ? std::filesystem::path(".") : parent);
  return candidates;
}

}  // namespace moravel::updater
