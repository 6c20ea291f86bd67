/*
 * Checks the size limit first, then each byte in turn, and reports the first byte outside space
 * through tilde with its index and hex value.
 */
#include "capture/activation_token.hpp"

#include <fmt/format.h>

namespace moravel {

std::optional<std::string> activation_token_fault(std::string_view token) {
  if (token.size() > max_activation_token_size) {
    return fmt::format("it has {} bytes, more than {}", token.size(), max_activation_token_size);
  }
  for (std::size_t i = 0; i < token.size(); ++i) {
    const auto byte = static_cast<unsigned char>(token[i]);
    if (byte < 0x20 || byte > 0x7e) return fmt::format("byte {} (0x{:02x}) is not printable ASCII", i, byte);
  }
  return std::nullopt;
}

}  // namespace moravel
