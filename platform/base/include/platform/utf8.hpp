#pragma once
// UTF-8 checks for bytes that come from outside (file names, program output, signature files).
// Both functions follow the same strict rule (no overlong forms, surrogates or code points past
// U+10FFFF; NUL is a character like any other), so a text is valid exactly when the lossy
// decoding leaves it unchanged.
#include <cstddef>
#include <string>
#include <string_view>

namespace moravel {

[[nodiscard]] bool is_valid_utf8(std::string_view bytes) noexcept;

// `bytes` with every ill-formed sequence replaced by U+FFFD, one replacement per maximal
// ill-formed subpart (the usual rule of decoders): "\xE2\x82" gives one, "\xFF\xFF" two.
[[nodiscard]] std::string utf8_lossy(std::string_view bytes);

// The same into a caller-owned buffer of at least 3 * bytes.size() bytes, so that a secret never
// needs an unmanaged copy; returns the length written.
std::size_t utf8_lossy_copy(std::string_view bytes, char* out) noexcept;

// The part of valid UTF-8 `text` left after removing Unicode White_Space from both ends.
std::string_view trim_unicode_whitespace(std::string_view text) noexcept;

}  // namespace moravel
