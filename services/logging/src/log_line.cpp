/*
 * Renders a record in two ways: the log line, with a UTC timestamp from gmtime_r whose year is
 * offset by 1900 and whose month is 0-based, and a debug form naming the call site for failure
 * reports.
 */
#include "logging/log_line.hpp"

#include <fmt/format.h>

namespace moravel::log {

std::string format_line(const Record& record, std::time_t now) {
  std::tm utc{};
  gmtime_r(&now, &utc);
  return fmt::format("[{:04}-{:02}-{:02}][{:02}:{:02}:{:02}][{}][{}] {}\n", utc.tm_year + 1900, utc.tm_mon + 1,
                     utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, level_name(record.level), record.target,
                     record.message);
}

std::string debug_rendering(const Record& record) {
  return fmt::format("Record {{ level: {}, target: \"{}\", module_path: \"{}\", file: \"{}\", line: {} }}",
                     level_name(record.level), record.target, record.where.function_name(), record.where.file_name(),
                     record.where.line());
}

}  // namespace moravel::log
