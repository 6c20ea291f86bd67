#include "updater/json_document.hpp"

#include <set>

namespace moravel::updater {
namespace {

// Tracks the containers open while the parser walks the text.
struct Frame {
  bool is_object = false;
  std::string pointer;
  std::set<std::string> keys;  // objects: keys seen so far
  std::string current_key;     // objects: key of the value being read
  std::size_t index = 0;       // arrays: index of the value being read
};

class DuplicateTracker {
 public:
  explicit DuplicateTracker(std::vector<DuplicateKey>& out) : out_(out) {}

  bool on_event(nlohmann::ordered_json::parse_event_t event, const nlohmann::ordered_json& parsed) {
    using Event = nlohmann::ordered_json::parse_event_t;
    switch (event) {
      case Event::object_start: open(true); break;
      case Event::array_start: open(false); break;
      case Event::key: on_key(parsed.get_ref<const std::string&>()); break;
      case Event::object_end:
      case Event::array_end:
        stack_.pop_back();
        finish_value();
        break;
      case Event::value: finish_value(); break;
    }
    return true;
  }

 private:
  void open(bool is_object) {
    Frame frame;
    frame.is_object = is_object;
    if (!stack_.empty()) {
      const Frame& parent = stack_.back();
      frame.pointer = parent.pointer + "/" +
                      (parent.is_object ? escape_pointer_token(parent.current_key) : std::to_string(parent.index));
    }
    stack_.push_back(std::move(frame));
  }

  void on_key(const std::string& key) {
    Frame& frame = stack_.back();
    if (!frame.keys.insert(key).second) out_.push_back(DuplicateKey{frame.pointer, key});
    frame.current_key = key;
  }

  void finish_value() {
    if (!stack_.empty() && !stack_.back().is_object) ++stack_.back().index;
  }

  std::vector<Frame> stack_;
  std::vector<DuplicateKey>& out_;
};

std::string without_exception_tag(const char* what) {
  // nlohmann prefixes its messages with "[json.exception.parse_error.101] ".
  std::string_view text(what);
  if (text.starts_with("[json.exception.")) {
    auto end = text.find("] ");
    if (end != std::string_view::npos) text.remove_prefix(end + 2);
  }
  return std::string(text);
}

}  // namespace

std::string escape_pointer_token(std::string_view token) {
  std::string out;
  for (char c : token) {
    if (c == '~') {
      out += "~0";
    } else if (c == '/') {
      out += "~1";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

bool JsonDocument::has_duplicate(std::string_view object, std::string_view key) const {
  for (const auto& duplicate : duplicate_keys) {
    if (duplicate.object == object && duplicate.key == key) return true;
  }
  return false;
}

Result<JsonDocument> parse_json_document(std::string_view text) {
  JsonDocument document;
  DuplicateTracker tracker(document.duplicate_keys);
  try {
    document.value = nlohmann::ordered_json::parse(
        text.begin(), text.end(),
        [&tracker](int, nlohmann::ordered_json::parse_event_t event, nlohmann::ordered_json& parsed) {
          return tracker.on_event(event, parsed);
        });
  } catch (const nlohmann::ordered_json::exception& error) {
    return fail(without_exception_tag(error.what()));
  }
  return document;
}

}  // namespace moravel::updater
