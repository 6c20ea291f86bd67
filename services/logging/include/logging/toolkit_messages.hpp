#pragma once
// GLib's messages (from GLib, GIO, GTK, WebKit and the other libraries under the shell) in the
// shell's log: each under a target named after its log domain, at the matching level, through
// the same filter, line format and file as the shell's own records.
#include <optional>
#include <string_view>

#include "logging/log.hpp"
#include "platform/toolkit_log.hpp"

namespace moravel::log {

// The target of messages that name no log domain.
inline constexpr std::string_view toolkit_default_target = "glib";

struct ToolkitRecord {
  Level level;
  std::string_view target;
  friend bool operator==(const ToolkitRecord&, const ToolkitRecord&) = default;
};

// Where a message goes, given the level the log lets through (Off: no logger installed). Nothing
// means the log does not take it and GLib's writer prints it as it always did: every message
// before the logger exists, and info and debug messages that G_MESSAGES_DEBUG did not select
// (GLib drops those) or that the filter drops (debug messages without debug logging).
std::optional<ToolkitRecord> toolkit_record(const platform::ToolkitMessage& message, Level max_level) noexcept;

// The handler that writes a message into the log according to toolkit_record.
bool log_toolkit_message(const platform::ToolkitMessage& message) noexcept;

// Sends GLib's messages into the log from now on, or back to GLib's writer.
void route_toolkit_messages() noexcept;
void stop_routing_toolkit_messages() noexcept;

}  // namespace moravel::log
