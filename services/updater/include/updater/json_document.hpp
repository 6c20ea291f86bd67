#pragma once
// A parsed JSON text that remembers which object keys were given more than once, since the
// release manifest must refuse a field given twice and a plain JSON value keeps only one.
//
// The text comes from a release server, so reading it is linear in time and memory whatever
// its shape: nesting is limited (max_json_depth), an object's keys are indexed while it is
// read, and a repeated key is recorded against the object it belongs to, not a copy of its path.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/result.hpp"

namespace moravel::updater {

// Containers nested deeper than this are refused. The manifest needs four levels.
inline constexpr std::size_t max_json_depth = 64;

struct DuplicateKey {
  const void* object = nullptr;  // identity of the object holding the key (JsonDocument::identity)
  std::string key;
};

struct JsonDocument {
  // clang-tidy 16 reads through json's noexcept constructors as if they could throw.
  JsonDocument() = default;  // NOLINT(bugprone-exception-escape)
  JsonDocument(JsonDocument&&) noexcept = default;
  JsonDocument& operator=(JsonDocument&&) noexcept = default;
  // A copy would hold new objects while the records still name the old ones.
  JsonDocument(const JsonDocument&) = delete;
  JsonDocument& operator=(const JsonDocument&) = delete;

  nlohmann::ordered_json value;  // keys in order of first appearance; a repeated key keeps its last value
  // Each repeated (object, key) once, in order of its first repetition in the text.
  std::vector<DuplicateKey> duplicate_keys;

  // Whether `key` was given more than once in `object`, an object inside `value`.
  [[nodiscard]] bool has_duplicate(const nlohmann::ordered_json& object, std::string_view key) const;
  // Names an object of `value` for as long as the document lives (null for other values).
  [[nodiscard]] static const void* identity(const nlohmann::ordered_json& object) noexcept;

  std::set<std::pair<const void*, std::string>, std::less<>> duplicate_index;
};

// A key as a JSON pointer token ("~" as "~0", "/" as "~1").
std::string escape_pointer_token(std::string_view token);

// The error is the JSON parser's message ("parse error at line 1, column 1: ..."); nesting
// deeper than max_json_depth fails the same way ("parse error at line 1, column 65: nesting
// deeper than 64 levels").
Result<JsonDocument> parse_json_document(std::string_view text);

}  // namespace moravel::updater
