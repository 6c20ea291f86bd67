/*
 * Formats each record once and writes the same line to standard output, then to the log file. A
 * failure of either is reported on standard error and does not stop the other. install creates the
 * directory and opens the file, and only then installs the sink and routes GLib's messages; the
 * destructor undoes the routing before uninstalling.
 */
#include "logging/logger.hpp"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <system_error>

#include <fmt/format.h>

#include "logging/log_line.hpp"
#include "logging/toolkit_messages.hpp"
#include "platform/xdg_dirs.hpp"

namespace moravel::log {
namespace {

// Serialises whole lines on standard output, so lines written through write_stdout from different
// threads do not interleave.
std::mutex stdout_mutex;

// Release builds write INFO and above; a build for measuring also writes the debug lines, such
// as the start-up timeline.
#ifdef MORAVEL_DEBUG_LOG
constexpr Level filter_level = Level::Debug;
#else
constexpr Level filter_level = Level::Info;
#endif

void report_failure(const Record& record, const Error& error) noexcept {
  // Reporting must not throw out of the noexcept write, so any failure while formatting or
  // printing the report is dropped.
  try {
    std::string report =
        fmt::format("Error performing logging.\n\tattempted to log: {}\n\trecord: {}\n\tlogging error: {}\n",
                    record.message, debug_rendering(record), error.message);
    std::fputs(report.c_str(), stderr);
  } catch (...) {
  }
}

Result<void> write_stdout(const std::string& line) {
  std::lock_guard lock(stdout_mutex);
  if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size() || std::fflush(stdout) != 0) {
    // errno is read before clearerr, and clearing the stream's error indicator keeps one failed
    // line from marking the stream as failed for later lines.
    int error_number = errno;
    std::clearerr(stdout);
    return fail(fmt::format("{} (os error {})", std::strerror(error_number), error_number));
  }
  return {};
}

}  // namespace

Result<std::filesystem::path> log_file_path(std::string_view app_id, std::string_view product_name) {
  auto data = platform::data_dir();
  if (!data) return fail("could not determine the data directory");
  return *data / std::string(app_id) / "logs" / fmt::format("{}.log", product_name);
}

Result<std::unique_ptr<Logger>> Logger::install(const std::filesystem::path& file) {
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  if (error) {
    return fail(fmt::format("could not create the log directory {}: {} (os error {})", file.parent_path().string(),
                            error.message(), error.value()));
  }
  auto opened = LogFile::open(file);
  if (!opened) {
    return fail(fmt::format("could not open the log file {}: {}", file.string(), opened.error().message));
  }
  std::unique_ptr<Logger> logger(new Logger(std::move(opened).value()));
  log::install(logger.get(), filter_level);
  // GLib's, GTK's and WebKit's own warnings belong in the log a user sends as well.
  route_toolkit_messages();
  return logger;
}

Logger::~Logger() {
  // Routing stops before the sink is removed, so GLib's messages go back to its own writer rather
  // than reaching a log with no sink.
  stop_routing_toolkit_messages();
  log::install(nullptr, Level::Off);
}

void Logger::write(const Record& record) noexcept {
  try {
    const std::string line = format_line(record, std::time(nullptr));
    if (auto written = write_stdout(line); !written) report_failure(record, written.error());
    if (auto appended = file_->append(line); !appended) report_failure(record, appended.error());
  } catch (...) {
  }
}

}  // namespace moravel::log
