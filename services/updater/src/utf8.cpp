#include "updater/utf8.hpp"

namespace moravel::updater {
namespace {

// Length of the well-formed sequence starting at bytes[pos] (1 to 4), or 0 when it is
// ill-formed; in that case `bad_length` receives the length of the maximal ill-formed subpart.
std::size_t sequence_length(std::string_view bytes, std::size_t pos, std::size_t& bad_length) noexcept {
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  unsigned char lead = at(pos);
  bad_length = 1;
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xbf;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    if (lead == 0xe0) low = 0xa0;   // no overlong forms
    if (lead == 0xed) high = 0x9f;  // no surrogates
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) low = 0x90;   // no overlong forms
    if (lead == 0xf4) high = 0x8f;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (pos + i >= bytes.size()) return 0;
    unsigned char c = at(pos + i);
    unsigned char lo = i == 1 ? low : 0x80;
    unsigned char hi = i == 1 ? high : 0xbf;
    if (c < lo || c > hi) return 0;
    bad_length = i + 1;
  }
  return length;
}

char32_t decode_at(std::string_view text, std::size_t pos, std::size_t length) noexcept {
  auto at = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(text[pos + i])); };
  switch (length) {
    case 1: return at(0);
    case 2: return ((at(0) & 0x1f) << 6) | (at(1) & 0x3f);
    case 3: return ((at(0) & 0x0f) << 12) | ((at(1) & 0x3f) << 6) | (at(2) & 0x3f);
    default: return ((at(0) & 0x07) << 18) | ((at(1) & 0x3f) << 12) | ((at(2) & 0x3f) << 6) | (at(3) & 0x3f);
  }
}

bool is_white_space(char32_t c) noexcept {
  return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) noexcept {
  std::size_t bad = 0;
  for (std::size_t pos = 0; pos < bytes.size();) {
    std::size_t length = sequence_length(bytes, pos, bad);
    if (length == 0) return false;
    pos += length;
  }
  return true;
}

std::size_t utf8_lossy_copy(std::string_view bytes, char* out) noexcept {
  static constexpr char replacement[] = "\xEF\xBF\xBD";
  std::size_t written = 0;
  std::size_t bad = 0;
  for (std::size_t pos = 0; pos < bytes.size();) {
    std::size_t length = sequence_length(bytes, pos, bad);
    if (length == 0) {
      for (std::size_t i = 0; i < 3; ++i) out[written++] = replacement[i];
      pos += bad;
      continue;
    }
    for (std::size_t i = 0; i < length; ++i) out[written++] = bytes[pos + i];
    pos += length;
  }
  return written;
}

std::string_view trim_unicode_whitespace(std::string_view text) noexcept {
  std::size_t begin = 0;
  std::size_t bad = 0;
  while (begin < text.size()) {
    std::size_t length = sequence_length(text, begin, bad);
    if (length == 0 || !is_white_space(decode_at(text, begin, length))) break;
    begin += length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Step back to the start of the last code point.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xc0) == 0x80) --start;
    std::size_t length = sequence_length(text, start, bad);
    if (length != end - start || !is_white_space(decode_at(text, start, length))) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace moravel::updater
