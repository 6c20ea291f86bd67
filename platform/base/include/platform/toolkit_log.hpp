#pragma once
// The messages of the libraries under the shell (GLib, GIO, GTK, WebKit and whatever else logs
// through GLib) as plain values, for the shell's own log to take in place of GLib's writer,
// which prints them to standard error.
#include <string_view>

namespace moravel::platform {

// GLib's levels, most severe first.
enum class ToolkitLogLevel { Error, Critical, Warning, Message, Info, Debug };

struct ToolkitMessage {
  ToolkitLogLevel level = ToolkitLogLevel::Message;
  std::string_view domain;  // the library's log domain ("Gtk", "GLib-GIO"); empty when it names none
  std::string_view text;
  // GLib prints info and debug messages only for the domains that G_MESSAGES_DEBUG names (or
  // "all"); other messages are always selected.
  bool selected = true;
};

// Whether the handler took the message; one it did not take goes to GLib's own writer.
// Called on whichever thread logged, so it must be thread-safe; a message logged from inside it
// goes to GLib's writer, never back into it.
using ToolkitLogHandler = bool (*)(const ToolkitMessage&) noexcept;

// From now on every GLib message of the process is offered to `handler` first; nullptr gives
// them all back to GLib's writer. Until the first call GLib's writer has them. Any thread.
// A message that GLib treats as fatal (an error, or a critical under G_DEBUG=fatal-criticals)
// still ends the process once the handler has returned.
void route_toolkit_log(ToolkitLogHandler handler) noexcept;

}  // namespace moravel::platform
