#include "lib/startup_timeline.hpp"

#include <time.h>
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <string>

#include "logging/log.hpp"

namespace moravel {
namespace {

// Milliseconds since boot on the clock the kernel stamps process start times with.
std::optional<double> boot_ms_now() {
  timespec now{};
  if (clock_gettime(CLOCK_BOOTTIME, &now) != 0) return std::nullopt;
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

// When this process was spawned, in milliseconds since boot; read once. The kernel keeps it in
// clock ticks (usually 10 ms), which bounds the precision of the origin, not of the phases.
std::optional<double> spawn_ms() {
  static const std::optional<double> spawned = []() -> std::optional<double> {
    std::ifstream file("/proc/self/stat");
    std::string line;
    std::getline(file, line);
    const auto ticks = process_start_ticks(line);
    const long per_second = sysconf(_SC_CLK_TCK);
    if (!ticks || per_second <= 0) return std::nullopt;
    return static_cast<double>(*ticks) * 1000.0 / static_cast<double>(per_second);
  }();
  return spawned;
}

}  // namespace

std::optional<std::uint64_t> process_start_ticks(std::string_view stat_line) {
  const auto name_end = stat_line.rfind(')');
  if (name_end == std::string_view::npos) return std::nullopt;
  // After the name come the state (field 3) and the fields up to the start time (field 22).
  std::string_view rest = stat_line.substr(name_end + 1);
  for (int field = 3; field <= 22; ++field) {
    const auto begin = rest.find_first_not_of(' ');
    if (begin == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(begin);
    const auto end = rest.find(' ');
    const std::string_view value = rest.substr(0, end);
    if (field == 22) {
      std::uint64_t ticks = 0;
      const auto [last, error] = std::from_chars(value.data(), value.data() + value.size(), ticks);
      if (error != std::errc() || last != value.data() + value.size()) return std::nullopt;
      return ticks;
    }
    if (end == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(end);
  }
  return std::nullopt;
}

void startup_mark(std::string_view phase) {
  if (!log::enabled(log::Level::Debug)) return;
  const auto spawned = spawn_ms();
  const auto now = boot_ms_now();
  if (!spawned || !now) return;
  log::debug(log::target::lib, "start-up: {} at {:.0f} ms", phase, *now - *spawned);
}

}  // namespace moravel
