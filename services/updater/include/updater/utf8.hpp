#pragma once
// Small UTF-8 helpers: strict validation, lossy decoding and trimming of Unicode white space.
// They work on caller-owned buffers so that a secret never needs a second, unmanaged copy.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace moravel::updater {

bool is_valid_utf8(std::string_view bytes) noexcept;

// Writes `bytes` to `out` with every ill-formed sequence replaced by U+FFFD (one replacement per
// maximal ill-formed subpart). `out` must hold 3 * bytes.size() bytes; returns the length written.
std::size_t utf8_lossy_copy(std::string_view bytes, char* out) noexcept;

// The part of valid UTF-8 `text` left after removing Unicode White_Space from both ends.
std::string_view trim_unicode_whitespace(std::string_view text) noexcept;

}  // namespace moravel::updater
