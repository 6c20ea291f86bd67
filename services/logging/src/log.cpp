/*
 * Keeps the installed sink and the highest level it accepts as process-wide atomics. install sets
 * both, and emit hands each record to whichever sink is installed at that moment, doing nothing
 * when none is.
 */
#include "logging/log.hpp"

namespace moravel::log {
namespace detail {
std::atomic<int> max_level{static_cast<int>(Level::Off)};
}  // namespace detail

namespace {
std::atomic<Sink*> installed_sink{nullptr};
}  // namespace

std::string_view level_name(Level level) noexcept {
  switch (level) {
    case Level::Error: return "ERROR";
    case Level::Warn: return "WARN";
    case Level::Info: return "INFO";
    case Level::Debug: return "DEBUG";
    case Level::Trace: return "TRACE";
    case Level::Off: break;
  }
  return "OFF";
}

void install(Sink* sink, Level level) noexcept {
  installed_sink.store(sink);
  // A null sink forces the level to Off, so the level reads Off whenever no sink is installed.
  set_max_level(sink == nullptr ? Level::Off : level);
}

void set_max_level(Level level) noexcept { detail::max_level.store(static_cast<int>(level)); }

void detail::emit(Level level, std::string_view target, std::string message, std::source_location where) noexcept {
  if (Sink* sink = installed_sink.load()) sink->write(Record{level, target, message, where});
}

}  // namespace moravel::log
