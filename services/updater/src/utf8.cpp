#include "updater/utf8.hpp"

#include <glib.h>

namespace moravel::updater {
namespace {

// The White_Space property. GLib's g_unichar_isspace() leaves out U+000B and U+0085.
bool is_white_space(gunichar c) noexcept {
  return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000;
}

// The code point starting at `at` when it is white space and ends no later than `end`, with its
// length; 0 otherwise.
std::size_t white_space_length(const char* at, const char* end) noexcept {
  const gunichar c = g_utf8_get_char_validated(at, end - at);
  if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2) || !is_white_space(c)) return 0;
  return static_cast<std::size_t>(g_unichar_to_utf8(c, nullptr));
}

}  // namespace

std::string_view trim_unicode_whitespace(std::string_view text) noexcept {
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  while (begin < end) {
    const std::size_t length = white_space_length(begin, end);
    if (length == 0) break;
    begin += length;
  }
  while (end > begin) {
    const char* last = g_utf8_find_prev_char(begin, end);
    if (last == nullptr || white_space_length(last, end) != static_cast<std::size_t>(end - last)) break;
    end = last;
  }
  return {begin, static_cast<std::size_t>(end - begin)};
}

}  // namespace moravel::updater
