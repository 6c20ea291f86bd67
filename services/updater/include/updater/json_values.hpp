/*
 * Builds the "invalid type", "missing field" and "duplicate field" error texts; invalid_type names
 * the wrong value with describe_json_value, which shows scalars with their value.
 */
#pragma once
// Error texts for JSON values of the wrong type, shared by the configuration and manifest readers.
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace moravel::updater {

// Takes both nlohmann::json and ordered_json, since both share the value_t enum used in the case
// labels.
template <class Json>
std::string describe_json_value(const Json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return fmt::format("boolean `{}`", value.template get<bool>());
    case nlohmann::json::value_t::number_integer:
      return fmt::format("integer `{}`", value.template get<std::int64_t>());
    // Signed and unsigned integers read the same, so 5 prints "integer `5`" whichever way it was
    // stored.
    case nlohmann::json::value_t::number_unsigned:
      return fmt::format("integer `{}`", value.template get<std::uint64_t>());
    case nlohmann::json::value_t::number_float: return fmt::format("floating point `{}`", value.template get<double>());
    // dump() keeps the quotes and escapes, so the text "1.0" prints as string "1.0" with its
    // quotes.
    case nlohmann::json::value_t::string: return fmt::format("string {}", value.dump());
    case nlohmann::json::value_t::array: return "sequence";
    case nlohmann::json::value_t::object: return "map";
    // Covers the remaining kinds, such as binary and discarded values.
    default: return "value";
  }
}

template <class Json>
Unexpected<Error> invalid_type(const Json& value, std::string_view expected) {
  // For example, 5 where "a string" was expected gives "invalid type: integer `5`, expected a
  // string".
  return fail(fmt::format("invalid type: {}, expected {}", describe_json_value(value), expected));
}

inline Unexpected<Error> missing_field(std::string_view name) { return fail(fmt::format("missing field `{}`", name)); }
inline Unexpected<Error> duplicate_field(std::string_view name) {
  return fail(fmt::format("duplicate field `{}`", name));
}

}  // namespace moravel::updater
