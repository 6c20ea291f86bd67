/*
 * Checks the UTF-8 helpers against one table of byte strings. For each row it checks whether
 * is_valid_utf8 accepts the bytes, what utf8_lossy makes of them, that the lossy result is itself
 * valid, and that utf8_lossy_copy writes the same text into a caller's buffer. The rows cover
 * truncated, overlong, surrogate and out-of-range forms, and NUL bytes inside the text.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/utf8.hpp"

using moravel::is_valid_utf8;
using moravel::utf8_lossy;
using moravel::utf8_lossy_copy;

namespace {

// The bytes the lossy forms put in place of each maximal invalid subpart. For example "\xE2\x82z"
// gets one of these before the z, while "\xFF\xFE" gets two.
const std::string fffd = "\xEF\xBF\xBD";

// One row: the input bytes, whether they are valid, and the exact text the lossy conversion must
// give.
struct Utf8Case {
  const char* name;
  std::string bytes;
  bool valid;
  std::string lossy;
};

TEST(Utf8Text, ValidatesAndReplacesMaximalSubparts) {
  const Utf8Case cases[] = {
      {"empty", "", true, ""},
      {"ascii", "report.pdf", true, "report.pdf"},
      {"two three and four byte forms", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x93\x84", true,
       "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x93\x84"},
      {"lone continuation byte", "a\x80z", false, "a" + fffd + "z"},
      {"two invalid bytes give two replacements", "\xFF\xFE", false, fffd + fffd},
      {"truncated three-byte form is one subpart", "\xE2\x82z", false, fffd + "z"},
      {"truncated at the end", "ab\xF0\x9F\x93", false, "ab" + fffd},
      {"overlong slash", "\xC0\xAF", false, fffd + fffd},
      {"overlong three-byte form", "\xE0\x80\xAF", false, fffd + fffd + fffd},
      {"surrogate", "\xED\xA0\x80", false, fffd + fffd + fffd},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", false, fffd + fffd + fffd + fffd},
      {"latin-1 file name", "Caf\xE9.txt", false, "Caf" + fffd + ".txt"},
      {"truncated two-byte form", "\xC3", false, fffd},
      {"overlong lead then a stray continuation", "\xE0\x80x", false, fffd + fffd + "x"},
      {"lone lead bytes on both sides of text", "\xF0ok\xE2", false, fffd + "ok" + fffd},
      // NUL is a character here; GLib's own validation would stop at it.
      {"embedded NUL", std::string("a\0b\xFF", 4), false, std::string("a\0b", 3) + fffd},
      {"valid text around NUL", std::string("\0\xC3\xA9\0", 4), true, std::string("\0\xC3\xA9\0", 4)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid);
    EXPECT_EQ(utf8_lossy(c.bytes), c.lossy);
    // Whatever the input, the lossy output must pass validation.
    EXPECT_TRUE(is_valid_utf8(utf8_lossy(c.bytes)));
    // Each input byte yields at most one three-byte replacement, so three bytes per input byte is
    // enough room. utf8_lossy_copy returns how many bytes it wrote, and the resize cuts off the
    // unused 'x' filler.
    std::string copied(c.bytes.size() * 3, 'x');
    copied.resize(utf8_lossy_copy(c.bytes, copied.data()));
    EXPECT_EQ(copied, c.lossy);
  }
}

}  // namespace
