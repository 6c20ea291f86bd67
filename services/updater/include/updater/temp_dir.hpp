#pragma once
// Temporary directories of an installation: created fresh ("<prefix>XXXXXX"), removed with
// everything in them when the owner goes away.
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/result.hpp"

namespace moravel::updater {

class TempDir {
 public:
  // mkdtemp in `parent`; the error is the OS error.
  static Result<TempDir> create_in(const std::filesystem::path& parent, std::string_view prefix);

  ~TempDir();
  TempDir(TempDir&& other) noexcept;
  TempDir& operator=(TempDir&& other) noexcept;
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const noexcept { return path_; }

 private:
  explicit TempDir(std::filesystem::path path) : path_(std::move(path)) {}
  void remove() noexcept;
  std::filesystem::path path_;
};

// Where temporary directories may go, always in this order: the system temporary directory
// (TMPDIR, else /tmp); the user's cache directory (nothing when no home directory is known);
// the directory that holds the extract path.
std::vector<std::optional<std::filesystem::path>> temp_dir_candidates(const std::filesystem::path& extract_path);

}  // namespace moravel::updater
