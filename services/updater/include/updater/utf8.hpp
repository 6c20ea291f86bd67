#pragma once
// The UTF-8 helpers the updater reads its inputs with; they live in platform/utf8.hpp.
#include <string_view>

#include "platform/utf8.hpp"

namespace moravel::updater {

using moravel::is_valid_utf8;
using moravel::trim_unicode_whitespace;
using moravel::utf8_lossy_copy;

}  // namespace moravel::updater
