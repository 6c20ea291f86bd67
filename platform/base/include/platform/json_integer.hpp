#pragma once
// Reading a whole number of a given integer type from a parsed JSON value. Works with any
// nlohmann-style value type, so the platform base needs no JSON library of its own.
#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>

namespace moravel {

// The value as a T when it is an integer (not 5.0, not a string) that T can hold.
template <class T, class Json>
std::optional<T> json_integer(const Json& value) {
  static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>);
  if (value.is_number_unsigned()) {
    const auto number = value.template get<std::uint64_t>();
    if (!std::in_range<T>(number)) return std::nullopt;
    return static_cast<T>(number);
  }
  if (value.is_number_integer()) {
    const auto number = value.template get<std::int64_t>();
    if (!std::in_range<T>(number)) return std::nullopt;
    return static_cast<T>(number);
  }
  return std::nullopt;
}

}  // namespace moravel
