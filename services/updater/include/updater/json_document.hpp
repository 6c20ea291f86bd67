#pragma once
// A parsed JSON text that remembers which object keys were given more than once, since the
// release manifest must refuse a field given twice and a plain JSON value keeps only one.
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

#include "platform/result.hpp"

namespace moravel::updater {

struct DuplicateKey {
  std::string object;  // JSON pointer of the object holding the key ("" for the root)
  std::string key;
};

struct JsonDocument {
  nlohmann::ordered_json value;             // keys in order of first appearance; a repeated key keeps its last value
  std::vector<DuplicateKey> duplicate_keys;  // in order of the repetitions in the text

  [[nodiscard]] bool has_duplicate(std::string_view object, std::string_view key) const;
};

// A key as a JSON pointer token ("~" as "~0", "/" as "~1").
std::string escape_pointer_token(std::string_view token);

// The error is the JSON parser's message ("parse error at line 1, column 1: ...").
Result<JsonDocument> parse_json_document(std::string_view text);

}  // namespace moravel::updater
