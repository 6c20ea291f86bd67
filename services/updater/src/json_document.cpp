#include "updater/json_document.hpp"

#include <fmt/format.h>

#include "platform/json_keys.hpp"

namespace moravel::updater {
namespace {

using Json = nlohmann::ordered_json;

// An open container while the parser walks the text. An object's members are gathered apart
// and handed to it when it closes: the object's own vector holds pairs with a const key, which
// it copies (whole subtrees) rather than moves when it grows. The key watch indexes the keys,
// so that a key is found, and a repetition noticed, without searching the keys already read.
struct Frame {
  Json* container = nullptr;
  std::vector<std::pair<std::string, Json>> members;  // objects: in order of first appearance
  std::size_t slot = 0;                               // objects: position of the value being read
};

// Builds the document from the parser's events (nlohmann's SAX interface).
class DocumentBuilder {
 public:
  explicit DocumentBuilder(JsonDocument& document) : document_(document) {}

  bool null() { return put(Json(nullptr)); }
  bool boolean(bool value) { return put(Json(value)); }
  bool number_integer(Json::number_integer_t value) { return put(Json(value)); }
  bool number_unsigned(Json::number_unsigned_t value) { return put(Json(value)); }
  bool number_float(Json::number_float_t value, const Json::string_t&) { return put(Json(value)); }
  bool string(Json::string_t& value) { return put(Json(std::move(value))); }
  bool binary(Json::binary_t& value) { return put(Json::binary(std::move(value))); }
  bool start_object(std::size_t) { return within_depth(keys_.open_object()) && open(Json::object()); }
  bool start_array(std::size_t) { return within_depth(keys_.open_array()) && open(Json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(Json::string_t& key) {
    Frame& frame = frames_.back();
    const JsonKeyRead read = keys_.key(key);
    if (!read.repeated) {
      frame.members.emplace_back(std::move(key), nullptr);
    } else if (document_.duplicate_index.emplace(JsonDocument::identity(*frame.container), key).second) {
      document_.duplicate_keys.push_back(DuplicateKey{JsonDocument::identity(*frame.container), std::move(key)});
    }
    frame.slot = read.position;
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
    error_ = without_exception_tag(error.what());
    return false;
  }

  // The key watch refused a container nested deeper than max_json_depth.
  [[nodiscard]] bool too_deep() const noexcept { return too_deep_; }
  [[nodiscard]] const std::string& error() const noexcept { return error_; }

 private:
  static std::string without_exception_tag(const char* what) {
    // nlohmann prefixes its messages with "[json.exception.parse_error.101] ".
    std::string_view text(what);
    if (text.starts_with("[json.exception.")) {
      auto end = text.find("] ");
      if (end != std::string_view::npos) text.remove_prefix(end + 2);
    }
    return std::string(text);
  }

  // Places a value in the open container (or as the root) and answers where it went.
  Json* place(Json value) {
    if (frames_.empty()) {
      document_.value = std::move(value);
      return &document_.value;
    }
    Frame& frame = frames_.back();
    if (frame.container->is_array()) {
      auto& items = frame.container->get_ref<Json::array_t&>();
      items.push_back(std::move(value));
      return &items.back();
    }
    auto& slot = frame.members[frame.slot].second;
    slot = std::move(value);
    return &slot;
  }

  bool put(Json value) {
    place(std::move(value));
    return true;
  }

  bool within_depth(bool opened) {
    too_deep_ = !opened;
    return opened;
  }

  // The container stays where place() put it until it is closed: its parent gets no other
  // value meanwhile, so the pointer in the frame stays valid.
  bool open(Json container) {
    Frame frame;
    frame.container = place(std::move(container));
    frames_.push_back(std::move(frame));
    return true;
  }

  bool close() {
    Frame& frame = frames_.back();
    if (frame.container->is_object()) {
      // Sized once and appended past ordered_map's own lookup, which searches every key
      // already there; the object's storage, and so its identity, stays the same.
      auto& items = static_cast<Json::object_t::Container&>(frame.container->get_ref<Json::object_t&>());
      items.reserve(frame.members.size());
      for (auto& [key, value] : frame.members) items.emplace_back(std::move(key), std::move(value));
    }
    frames_.pop_back();
    keys_.close();
    return true;
  }

  JsonDocument& document_;
  JsonKeyWatch keys_{max_json_depth};
  std::vector<Frame> frames_;
  std::string error_;
  bool too_deep_ = false;
};

// Where the first container deeper than `depth` opens, for the error text. The text up to that
// point has been parsed, so strings and escapes there are well formed.
std::pair<std::size_t, std::size_t> line_and_column_of_depth(std::string_view text, std::size_t depth) {
  std::size_t level = 0;
  std::size_t line = 1;
  std::size_t column = 0;
  bool in_string = false;
  bool escaped = false;
  for (char c : text) {
    ++column;
    if (c == '\n') {
      ++line;
      column = 0;
    }
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++level > depth) break;
    } else if ((c == ']' || c == '}') && level > 0) {
      --level;
    }
  }
  return {line, column};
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

const void* JsonDocument::identity(const nlohmann::ordered_json& object) noexcept {
  // The object's storage is allocated once and travels with every move of its value.
  return object.get_ptr<const nlohmann::ordered_json::object_t*>();
}

bool JsonDocument::has_duplicate(const nlohmann::ordered_json& object, std::string_view key) const {
  const void* id = identity(object);
  if (id == nullptr) return false;
  return duplicate_index.find(std::pair<const void*, std::string>(id, std::string(key))) != duplicate_index.end();
}

Result<JsonDocument> parse_json_document(std::string_view text) {
  JsonDocument document;
  DocumentBuilder builder(document);
  if (nlohmann::ordered_json::sax_parse(text.begin(), text.end(), &builder)) return document;
  if (builder.too_deep()) {
    auto [line, column] = line_and_column_of_depth(text, max_json_depth);
    return fail(
        fmt::format("parse error at line {}, column {}: nesting deeper than {} levels", line, column, max_json_depth));
  }
  return fail(builder.error());
}

}  // namespace moravel::updater
