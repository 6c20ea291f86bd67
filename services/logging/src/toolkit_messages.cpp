/*
 * Maps GLib's message levels onto the log's levels and decides for each message whether the log
 * takes it, using the maximum level read at the time of the call. A message the log refuses gets
 * false back, which leaves it to GLib's own writer; one it takes is written under its domain, or
 * under "glib" when the message names none.
 */
#include "logging/toolkit_messages.hpp"

namespace moravel::log {
namespace {

using platform::ToolkitLogLevel;

// A critical is a failed check inside a library: an operation that did not happen.
Level level_for(ToolkitLogLevel level) noexcept {
  switch (level) {
    case ToolkitLogLevel::Error:
    case ToolkitLogLevel::Critical: return Level::Error;
    case ToolkitLogLevel::Warning: return Level::Warn;
    case ToolkitLogLevel::Message:
    case ToolkitLogLevel::Info: return Level::Info;
    case ToolkitLogLevel::Debug: break;
  }
  return Level::Debug;
}

}  // namespace

std::optional<ToolkitRecord> toolkit_record(const platform::ToolkitMessage& message, Level max_level) noexcept {
  if (!message.selected) return std::nullopt;
  const Level level = level_for(message.level);
  // Levels compare as integers. For example, with a maximum of Info a GLib debug message maps to
  // Debug and is refused, while a warning maps to Warn and is kept.
  if (static_cast<int>(level) > static_cast<int>(max_level)) return std::nullopt;
  return ToolkitRecord{level, message.domain.empty() ? toolkit_default_target : message.domain};
}

bool log_toolkit_message(const platform::ToolkitMessage& message) noexcept {
  const auto record = toolkit_record(message, static_cast<Level>(detail::max_level.load(std::memory_order_relaxed)));
  if (!record) return false;
  write(record->level, record->target, "{}", message.text);
  return true;
}

void route_toolkit_messages() noexcept { platform::route_toolkit_log(&log_toolkit_message); }

void stop_routing_toolkit_messages() noexcept { platform::route_toolkit_log(nullptr); }

}  // namespace moravel::log
