/*
 * Converts between bytes and base64 text in the standard alphabet with "=" padding. Decoding is
 * strict: it checks every symbol, the padding length and the spare low bits of the last symbol
 * before it decodes anything, so a rejected input produces no partial output. Encoding always pads
 * its output to a multiple of four symbols.
 */
#include "updater/base64.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace moravel::updater {
namespace {

constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t invalid = 0xff;

// Every byte starts as invalid, including "=", which the decoder handles before any lookup; each
// alphabet symbol then maps to its 6-bit value.
constexpr std::array<std::uint8_t, 256> make_table() {
  std::array<std::uint8_t, 256> table{};
  for (auto& entry : table) entry = invalid;
  for (std::size_t i = 0; i < alphabet.size(); ++i)
    table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
  return table;
}
constexpr auto decode_table = make_table();

std::uint8_t value_of(char c) { return decode_table[static_cast<unsigned char>(c)]; }
unsigned byte_of(char c) { return static_cast<unsigned char>(c); }

}  // namespace

Result<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  // Symbols first: a byte outside the alphabet, or a "=" that data follows.
  std::size_t data_len = text.size();
  // data_len stops at the first "=", so any valid symbol after it is reported as a misplaced "="
  // at that offset.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '=') {
      data_len = std::min(data_len, i);
    } else if (value_of(text[i]) == invalid) {
      return fail(fmt::format("Invalid symbol {}, offset {}.", byte_of(text[i]), i));
    } else if (data_len < i) {
      return fail(fmt::format("Invalid symbol {}, offset {}.", byte_of('='), data_len));
    }
  }
  std::size_t padding = text.size() - data_len;
  std::size_t remainder = data_len % 4;
  if (remainder == 1) return fail(fmt::format("Invalid input length: {}", data_len));
  std::size_t needed = remainder == 0 ? 0 : 4 - remainder;
  // Padding is required and must be exact: "QQ" fails here with 0 instead of 2, and "QQ===" fails
  // with 3.
  if (padding != needed) return fail("Invalid padding");
  if (remainder != 0) {
    // Two symbols carry one byte (4 spare bits), three carry two bytes (2 spare bits).
    std::uint8_t spare_mask = remainder == 2 ? 0x0f : 0x03;
    char last = text[data_len - 1];
    // Spare bits must be zero: "QR==" would decode to the same byte as "QQ==", but it is refused.
    if ((value_of(last) & spare_mask) != 0) {
      return fail(fmt::format("Invalid last symbol {}, offset {}.", byte_of(last), data_len - 1));
    }
  }

  std::vector<std::uint8_t> out;
  out.reserve(data_len / 4 * 3 + 2);
  std::uint32_t accumulator = 0;
  int bits = 0;
  // Example "QQ==": 16 and then 16 give 1040 with 12 bits; 4 bits remain, and 1040 >> 4 yields 65.
  // The accumulator may wrap, but only its low 14 bits are ever read.
  for (std::size_t i = 0; i < data_len; ++i) {
    accumulator = (accumulator << 6) | value_of(text[i]);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>((accumulator >> bits) & 0xffu));
    }
  }
  return out;
}

std::string base64_encode(const std::uint8_t* data, std::size_t size) {
  std::string out;
  out.reserve((size + 2) / 3 * 4);
  for (std::size_t i = 0; i < size; i += 3) {
    std::uint32_t chunk = static_cast<std::uint32_t>(data[i]) << 16;
    if (i + 1 < size) chunk |= static_cast<std::uint32_t>(data[i + 1]) << 8;
    if (i + 2 < size) chunk |= data[i + 2];
    out.push_back(alphabet[(chunk >> 18) & 0x3f]);
    out.push_back(alphabet[(chunk >> 12) & 0x3f]);
    out.push_back(i + 1 < size ? alphabet[(chunk >> 6) & 0x3f] : '=');
    out.push_back(i + 2 < size ? alphabet[chunk & 0x3f] : '=');
  }
  return out;
}

std::string base64_encode(std::string_view bytes) {
  return base64_encode(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace moravel::updater
