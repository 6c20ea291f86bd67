#include "platform/utf8.hpp"

#include <glib.h>

namespace moravel {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// The length of the valid run at the start of `bytes`, as GLib measures it. GLib stops at NUL
// too, which callers here count as valid.
std::size_t valid_prefix(std::string_view bytes) noexcept {
  const gchar* end = bytes.data();
  g_utf8_validate_len(bytes.data(), bytes.size(), &end);
  return static_cast<std::size_t>(end - bytes.data());
}

// The length of the maximal ill-formed subpart at the start of `bytes`, which GLib found not to
// start a valid sequence: the lead byte and the continuation bytes that could still have
// completed it. GLib's own g_utf8_make_valid() replaces byte by byte instead.
std::size_t ill_formed_length(std::string_view bytes) noexcept {
  const auto byte = [bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned char low = 0x80;   // the range of the second byte, narrowed for the lead bytes that
  unsigned char high = 0xBF;  // would otherwise allow overlong forms or surrogates
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 1;
  }
  std::size_t fitting = 1;
  while (fitting < length && fitting < bytes.size()) {
    const unsigned char next = byte(fitting);
    const bool fits = fitting == 1 ? (next >= low && next <= high) : (next >= 0x80 && next <= 0xBF);
    if (!fits) break;
    ++fitting;
  }
  return fitting;
}

template <class Append>
void decode_lossy(std::string_view bytes, Append append) {
  while (!bytes.empty()) {
    const std::size_t valid = valid_prefix(bytes);
    append(bytes.substr(0, valid));
    bytes.remove_prefix(valid);
    if (bytes.empty()) break;
    if (bytes.front() == '\0') {
      append(bytes.substr(0, 1));
      bytes.remove_prefix(1);
      continue;
    }
    append(replacement);
    bytes.remove_prefix(ill_formed_length(bytes));
  }
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) noexcept {
  for (;;) {
    const std::size_t valid = valid_prefix(bytes);
    if (valid == bytes.size()) return true;
    if (bytes[valid] != '\0') return false;
    bytes.remove_prefix(valid + 1);
  }
}

std::string utf8_lossy(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  decode_lossy(bytes, [&text](std::string_view part) { text += part; });
  return text;
}

std::size_t utf8_lossy_copy(std::string_view bytes, char* out) noexcept {
  std::size_t written = 0;
  decode_lossy(bytes, [out, &written](std::string_view part) noexcept {
    part.copy(out + written, part.size());
    written += part.size();
  });
  return written;
}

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

}  // namespace moravel
