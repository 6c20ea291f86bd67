#pragma once
// File names are bytes; the save dialog and the download maps want text. These helpers decide
// which bytes are UTF-8 and turn the rest into U+FFFD.
#include <string>
#include <string_view>

namespace moravel::download {

[[nodiscard]] bool is_valid_utf8(std::string_view bytes) noexcept;

// `bytes` with every ill-formed sequence replaced by U+FFFD, one replacement per maximal
// ill-formed subpart (the usual rule of decoders), so that "\xE2\x82" gives one and "\xFF\xFF" two.
[[nodiscard]] std::string utf8_lossy(std::string_view bytes);

}  // namespace moravel::download
