#pragma once
// The logger service: every record that passes the filter goes to standard output and then to
// the log file, one line each.
#include <filesystem>
#include <memory>
#include <string_view>

#include "logging/log.hpp"
#include "logging/log_file.hpp"
#include "platform/result.hpp"

namespace moravel::log {

// D = data directory / app id / "logs"; the file is D / "<product>.log".
Result<std::filesystem::path> log_file_path(std::string_view app_id, std::string_view product_name);

class Logger final : public Sink {
 public:
  // Creates the directory, opens the file, installs itself with the INFO filter (DEBUG in a
  // build configured with MORAVEL_DEBUG_LOG=ON) and takes in GLib's messages.
  static Result<std::unique_ptr<Logger>> install(const std::filesystem::path& file);
  ~Logger() override;

  void write(const Record& record) noexcept override;

 private:
  explicit Logger(std::unique_ptr<LogFile> file) : file_(std::move(file)) {}
  std::unique_ptr<LogFile> file_;
};

}  // namespace moravel::log
