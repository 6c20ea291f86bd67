#pragma once
// The size-limited log file: "keep one" rotation at a maximum size, text that failed to be
// written kept for the next attempt, the descriptor reopened after a failure.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "platform/result.hpp"
#include "platform/unique.hpp"

namespace moravel::log {

class LogFile {
 public:
  static constexpr std::size_t default_max_size = 40000;

  // Opens (creating) the file for appending and rotates at once when it is already full.
  static Result<std::unique_ptr<LogFile>> open(std::filesystem::path path, std::size_t max_size = default_max_size);
  ~LogFile();
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // Appends one whole line. On failure the text stays pending and goes out with the next write.
  Result<void> append(std::string_view line);

  [[nodiscard]] std::size_t current_size() const;
  [[nodiscard]] const std::filesystem::path& path() const noexcept { return path_; }

 private:
  LogFile(std::filesystem::path path, std::size_t max_size) : path_(std::move(path)), max_size_(max_size) {}
  Result<void> reopen();
  Result<void> rotate();
  Result<void> write_pending();

  std::filesystem::path path_;
  std::size_t max_size_;
  mutable std::mutex mutex_;
  UniqueFd fd_;
  std::size_t size_ = 0;
  std::string pending_;
};

}  // namespace moravel::log
