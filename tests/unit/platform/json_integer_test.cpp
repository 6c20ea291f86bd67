/*
 * Checks json_integer<T>, which gives a value only for a JSON integer that T can hold, and nullopt
 * for anything else. It also works on nlohmann::ordered_json.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

#include "platform/json_integer.hpp"

namespace moravel {
namespace {

using nlohmann::json;

TEST(JsonInteger, TakesWholeNumbersThatTheTypeHolds) {
  struct Case {
    const char* text;
    std::optional<std::int32_t> as_int32;
    std::optional<std::uint16_t> as_uint16;
  };
  // The cases test both edges of int32: 2147483647 and -2147483648 fit, one step past either does
  // not. For uint16, -1 and 65536 fall outside. 18446744073709551615 parses as JSON but fits
  // neither type. A float, even 5.0, a string, a bool or null never counts.
  const Case cases[] = {
      {"0", 0, 0},
      {"-1", -1, std::nullopt},
      {"65535", 65535, 65535},
      {"65536", 65536, std::nullopt},
      {"2147483647", 2147483647, std::nullopt},
      {"2147483648", std::nullopt, std::nullopt},
      {"-2147483648", INT32_MIN, std::nullopt},
      {"-2147483649", std::nullopt, std::nullopt},
      {"18446744073709551615", std::nullopt, std::nullopt},
      {"5.0", std::nullopt, std::nullopt},
      {"\"5\"", std::nullopt, std::nullopt},
      {"true", std::nullopt, std::nullopt},
      {"null", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const json value = json::parse(c.text);
    EXPECT_EQ(json_integer<std::int32_t>(value), c.as_int32);
    EXPECT_EQ(json_integer<std::uint16_t>(value), c.as_uint16);
    EXPECT_EQ(json_integer<std::int32_t>(nlohmann::ordered_json::parse(c.text)), c.as_int32);
  }
}

}  // namespace
}  // namespace moravel
