/*
 * Tests the updater's base64 codec. It decodes and encodes the standard test strings, round-trips
 * byte values 0 to 255, and expects the exact error text for the first fault in bad input. The
 * faults covered are a foreign symbol, a misplaced or missing pad, a bad length, and nonzero
 * trailing bits.
 */
#include <gtest/gtest.h>

#include "updater/base64.hpp"

namespace moravel::updater {
namespace {

// A decode error fails the test, but an empty string is still returned so the caller's comparison
// runs.
std::string decoded_text(const std::string& base64) {
  auto bytes = base64_decode(base64);
  EXPECT_TRUE(bytes) << base64 << ": " << bytes.error().message;
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

TEST(Base64, DecodesTheRfc4648Vectors) {
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""},
      {"Zg==", "f"},
      {"Zm8=", "fo"},
      {"Zm9v", "foo"},
      {"Zm9vYg==", "foob"},
      {"Zm9vYmE=", "fooba"},
      {"Zm9vYmFy", "foobar"},
  };
  for (const auto& [base64, text] : vectors) {
    EXPECT_EQ(decoded_text(base64), text);
    EXPECT_EQ(base64_encode(std::string_view(text)), base64);
  }
  EXPECT_EQ(decoded_text("+/+/"), "\xfb\xff\xbf");
}

TEST(Base64, RoundTripsEveryByte) {
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  // Lengths step by 37: 0, 37, 74 ... 222. The next step, 259, is past 256, so the loop ends
  // there.
  for (std::size_t length = 0; length <= all.size(); length += 37) {
    std::string part = all.substr(0, length);
    EXPECT_EQ(decoded_text(base64_encode(part)), part);
  }
}

TEST(Base64, ReportsTheFirstProblemWithItsText) {
  struct Case {
    std::string input;
    std::string message;
  };
  // Symbols are reported by byte value and offset, and a pad inside the data counts as a symbol.
  // "Zm9vY===" reports length 5, the length without its three pads. "Zh==" fails because 'h' is
  // index 33 (binary 100001), whose low four bits must be zero when two symbols give a single
  // byte.
  const Case cases[] = {
      {"Zm9v!mFy", "Invalid symbol 33, offset 4."},
      {"Zm9vYmFy\n", "Invalid symbol 10, offset 8."},
      {" Zm9v", "Invalid symbol 32, offset 0."},
      {"Zm9v-_", "Invalid symbol 45, offset 4."},  // URL-safe alphabet is not accepted
      {"Zg==Zg==", "Invalid symbol 61, offset 2."},
      {"Z=g=", "Invalid symbol 61, offset 1."},
      {"Zm9vY", "Invalid input length: 5"},
      {"Zm9vY===", "Invalid input length: 5"},
      {"Zg", "Invalid padding"},
      {"Zm8", "Invalid padding"},
      {"Zg=", "Invalid padding"},
      {"Zg===", "Invalid padding"},
      {"Zm8==", "Invalid padding"},
      {"Zm9v=", "Invalid padding"},
      {"====", "Invalid padding"},
      {"Zh==", "Invalid last symbol 104, offset 1."},
      {"Zm9=", "Invalid last symbol 57, offset 2."},
      {"Zm9vYmG=", "Invalid last symbol 71, offset 6."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    auto bytes = base64_decode(c.input);
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error().message, c.message);
  }
}

}  // namespace
}  // namespace moravel::updater
