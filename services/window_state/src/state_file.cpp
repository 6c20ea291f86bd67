/*
 * Reads and writes the window-state file, a JSON object that maps each window label to a record of
 * ten fields. Parsing rejects the whole file if it is not JSON, if any record repeats a key, or if
 * any record lacks a field or holds one of the wrong kind, and reading then falls back to no saved
 * states. Writing serializes the fields in a fixed order. It then replaces the file through a
 * temporary that is synced and renamed over it, so a reader sees the old text or the new, never a
 * partial one.
 */
#include "window_state/state_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/json_integer.hpp"
#include "platform/json_keys.hpp"
#include "platform/unique.hpp"
#include "platform/xdg_dirs.hpp"

namespace moravel::window_state {
namespace {

using json = nlohmann::json;

// False when the key is absent or json_integer does not accept it as a T; out is written only on
// success.
template <class T>
bool read_number(const json& record, const char* key, T& out) {
  const auto found = record.find(key);
  if (found == record.end()) return false;
  // Whole numbers only: 5.0 is not a pixel count.
  const auto number = json_integer<T>(*found);
  if (!number) return false;
  out = *number;
  return true;
}

bool read_flag(const json& record, const char* key, bool& out) {
  const auto found = record.find(key);
  if (found == record.end() || !found->is_boolean()) return false;
  out = found->get<bool>();
  return true;
}

// Every field is required: the && chain stops at the first missing one and the partly filled state
// is dropped. Keys beyond these ten are ignored.
std::optional<SavedWindowState> record_from(const json& record) {
  if (!record.is_object()) return std::nullopt;
  SavedWindowState state;
  const bool complete =
      read_number(record, "width", state.width) && read_number(record, "height", state.height) &&
      read_number(record, "x", state.x) && read_number(record, "y", state.y) &&
      read_number(record, "prev_x", state.prev_x) && read_number(record, "prev_y", state.prev_y) &&
      read_flag(record, "maximized", state.maximized) && read_flag(record, "visible", state.visible) &&
      read_flag(record, "decorated", state.decorated) && read_flag(record, "fullscreen", state.fullscreen);
  if (!complete) return std::nullopt;
  return state;
}

// A JSON object keeps only the last of repeated keys; a record that names a field twice is
// malformed, so the parse watches the keys of every object one level below the top.
class RepeatedFieldWatch {
 public:
  explicit RepeatedFieldWatch(bool* repeated) : repeated_(repeated) {}

  // Returning true keeps every value, so the watch only sets the flag and never prunes the parse.
  // Arrays are tracked as levels too, so objects nested in them are counted at their true depth.
  bool operator()(int, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start: (void)keys_.open_object(); break;
      case json::parse_event_t::array_start: (void)keys_.open_array(); break;
      case json::parse_event_t::object_end:
      case json::parse_event_t::array_end: keys_.close(); break;
      case json::parse_event_t::key:
        if (keys_.depth() == 2 && parsed.is_string() && keys_.key(parsed.get_ref<const std::string&>()).repeated) {
          *repeated_ = true;
        }
        break;
      case json::parse_event_t::value: break;
    }
    return true;
  }

 private:
  JsonKeyWatch keys_;  // no depth limit: the file is our own, and the parser is not recursive
  bool* repeated_;
};

// Loops because write may take only part of the text. An interrupted call is retried, and a zero
// return ends the loop as an error instead of spinning.
Result<void> write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return fail(std::strerror(errno), errno);
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

// A fresh file beside `file`, created the way a plain create would be (0666 less the umask).
Result<UniqueFd> create_beside(const std::filesystem::path& temporary) {
  // O_EXCL refuses an existing file, so a stale temporary is unlinked once and creation tried
  // again. Any other error, or a second EEXIST, fails.
  for (int attempt = 0; attempt < 2; ++attempt) {
    UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd) return fd;
    // A leftover of an earlier run that died with our process id: it holds nothing of value.
    if (errno != EEXIST || attempt > 0) break;
    ::unlink(temporary.c_str());
  }
  return fail(std::strerror(errno), errno);
}

// Makes the rename itself durable. This is best effort: a directory that cannot be opened or
// synced goes unreported.
void sync_directory(const std::filesystem::path& dir) {
  const UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd) ::fsync(fd.get());
}

}  // namespace

// Nothing when no configuration directory is known; the store then keeps states in memory only.
std::optional<std::filesystem::path> state_file_path(std::string_view app_id) {
  auto config = platform::config_dir();
  if (!config) return std::nullopt;
  return *config / std::string(app_id) / std::string(state_file_name);
}

// The false argument turns exceptions off, so bad text gives a discarded value instead of a throw.
// Checks run in order: JSON, repeated keys, object, then each record, where the first bad record
// fails the whole file.
Result<SavedStates> parse_states(std::string_view text) {
  bool repeated = false;
  const json document = json::parse(text.begin(), text.end(), RepeatedFieldWatch(&repeated), false);
  if (document.is_discarded()) return fail("the window-state file is not JSON");
  if (repeated) return fail("a window record names a field twice");
  if (!document.is_object()) return fail("the window-state file is not an object");
  SavedStates states;
  for (const auto& [label, value] : document.items()) {
    auto record = record_from(value);
    if (!record) return fail("the record of window " + label + " is incomplete or out of range");
    states[label] = *record;
  }
  return states;
}

// ordered_json keeps the fields in insertion order, so the same states always give the same text.
std::string serialize_states(const SavedStates& states) {
  nlohmann::ordered_json document = nlohmann::ordered_json::object();
  for (const auto& [label, state] : states) {
    nlohmann::ordered_json record;
    record["width"] = state.width;
    record["height"] = state.height;
    record["x"] = state.x;
    record["y"] = state.y;
    record["prev_x"] = state.prev_x;
    record["prev_y"] = state.prev_y;
    record["maximized"] = state.maximized;
    record["visible"] = state.visible;
    record["decorated"] = state.decorated;
    record["fullscreen"] = state.fullscreen;
    document[label] = std::move(record);
  }
  // Labels are our own texts; replace rather than throw should one ever not be UTF-8.
  return document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// No file, a read error, or unparseable or incomplete text all give an empty set, as if no window
// had been saved.
SavedStates read_state_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return {};
  auto states = parse_states(text.str());
  return states ? std::move(states).value() : SavedStates{};
}

Result<void> write_state_file(const std::filesystem::path& file, std::string_view text) {
  std::error_code error;
  // Created first, so the first save works where the application's directory does not exist yet.
  std::filesystem::create_directories(file.parent_path(), error);
  if (error) return fail(error.message(), error.value());

  std::filesystem::path temporary = file;
  temporary += "." + std::to_string(::getpid()) + ".tmp";
  UniqueFd fd = MORAVEL_TRY(create_beside(temporary));
  auto written = write_all(fd.get(), text);
  // The data is synced before the rename, so after a crash the file name never points at unwritten
  // contents.
  if (written && ::fsync(fd.get()) != 0) written = fail(std::strerror(errno), errno);
  // Close always runs, but its error is reported only if nothing failed earlier.
  if (const int closing = fd.close(); closing != 0 && written) written = fail(std::strerror(closing), closing);
  if (written && ::rename(temporary.c_str(), file.c_str()) != 0) written = fail(std::strerror(errno), errno);
  // On any failure the temporary is removed and the existing file is left as it was.
  if (!written) {
    ::unlink(temporary.c_str());
    return written;
  }
  sync_directory(file.parent_path());
  return {};
}

}  // namespace moravel::window_state
