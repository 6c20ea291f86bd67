#pragma once
// Noticing a key given twice in one JSON object while the text is parsed. A parsed JSON object
// keeps only one value per key, so a reader that must refuse repetitions has to watch the keys
// as the parser reports them. Feed the parser's events in (SAX handler or parse callback): each
// key is hashed once, so the watch is linear in time and memory whatever the text's shape.
#include <cstddef>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

namespace moravel {

struct JsonKeyRead {
  std::size_t position = 0;  // among the distinct keys of its object, in order of first appearance
  bool repeated = false;     // the object had this key already

  friend bool operator==(const JsonKeyRead&, const JsonKeyRead&) = default;
};

class JsonKeyWatch {
 public:
  JsonKeyWatch() = default;
  // Containers nested deeper than `max_depth` are refused by open_object() and open_array().
  explicit JsonKeyWatch(std::size_t max_depth) : max_depth_(max_depth) {}

  // False, opening nothing, when the container would be nested deeper than the limit.
  [[nodiscard]] bool open_object() { return open(true); }
  [[nodiscard]] bool open_array() { return open(false); }
  // Closes the innermost open container.
  void close() noexcept;

  // A key of the innermost open container, which is an object.
  JsonKeyRead key(const std::string& name);

  // The number of open containers: 1 inside the top-level value when it is one.
  [[nodiscard]] std::size_t depth() const noexcept { return levels_.size(); }

 private:
  struct Level {
    bool object = false;
    std::unordered_map<std::string, std::size_t> keys;  // key -> position
  };

  bool open(bool object);

  std::size_t max_depth_ = std::numeric_limits<std::size_t>::max();
  std::vector<Level> levels_;
};

}  // namespace moravel
