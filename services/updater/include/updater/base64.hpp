#pragma once
// Standard Base64 (RFC 4648 alphabet A-Z a-z 0-9 + /) with canonical "=" padding, as used for the
// updater's public key and the release signatures. No white space is allowed anywhere.
//
// The input is checked in this order, and the first problem found is the error:
//   1. every byte must be in the alphabet or be "=", and a "=" may only be followed by more
//      "=": otherwise "Invalid symbol {byte}, offset {offset}." for the first byte outside the
//      alphabet, or for the first "=" when data follows it;
//   2. the number of data symbols must not leave a single symbol over (n % 4 == 1):
//      "Invalid input length: {n}";
//   3. the padding must be canonical (data symbols plus padding a multiple of four, no padding
//      when none is needed): "Invalid padding";
//   4. the bits of the last data symbol that encode nothing must be zero:
//      "Invalid last symbol {byte}, offset {offset}.".
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.hpp"

namespace moravel::updater {

Result<std::vector<std::uint8_t>> base64_decode(std::string_view text);
std::string base64_encode(const std::uint8_t* data, std::size_t size);
std::string base64_encode(std::string_view bytes);

}  // namespace moravel::updater
