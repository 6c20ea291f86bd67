#pragma once
// The window-state file, ".window-state.json" in the application's configuration directory:
// one JSON object of window label to record, written pretty-printed with the record's keys in a
// fixed order.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.hpp"
#include "window_state/saved_window_state.hpp"

namespace moravel::window_state {

inline constexpr std::string_view state_file_name = ".window-state.json";

// <configuration home>/<app id>/.window-state.json, or nothing when there is no configuration
// home (neither XDG_CONFIG_HOME, HOME nor an account home directory).
std::optional<std::filesystem::path> state_file_path(std::string_view app_id);

// Every record needs all ten keys, each once, with the right type and range; other keys are
// skipped. Any fault fails the whole document.
Result<SavedStates> parse_states(std::string_view json);

// Two-space indentation, ": " after keys, no line feed after the last "}"; "{}" when empty.
std::string serialize_states(const SavedStates& states);

// Reads and parses the file; any failure gives an empty map.
SavedStates read_state_file(const std::filesystem::path& file);

// Creates the directory with its missing parents, then replaces the file as a whole: the text
// goes to a new file beside it, is flushed to disk and renamed over the old one, so that a crash
// or a full disk mid-save leaves the previous content in place.
Result<void> write_state_file(const std::filesystem::path& file, std::string_view text);

}  // namespace moravel::window_state
