#pragma once
// Trimming of Unicode white space. Validation and lossy decoding live in platform/utf8.hpp.
#include <string_view>

#include "platform/utf8.hpp"

namespace moravel::updater {

using moravel::is_valid_utf8;
using moravel::utf8_lossy_copy;

// The part of valid UTF-8 `text` left after removing Unicode White_Space from both ends.
std::string_view trim_unicode_whitespace(std::string_view text) noexcept;

}  // namespace moravel::updater
