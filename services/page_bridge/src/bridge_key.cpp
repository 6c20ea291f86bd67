/*
 * Makes the per-run bridge key with libsodium and checks the key each call carries against it. It
 * can also describe a received key for a log line by its length and a short hash fingerprint,
 * never by its content.
 */
#include "page_bridge/bridge_key.hpp"

#include <fmt/format.h>
#include <sodium.h>

#include <array>
#include <cstddef>

namespace moravel::page_bridge {

Result<BridgeKey> BridgeKey::generate() {
  if (sodium_init() < 0) return fail("the random number generator is unavailable");
  // 32 random bytes become 64 hex characters. The array has room for one more because
  // sodium_bin2hex writes a terminating NUL.
  constexpr std::size_t key_bytes = 32;
  std::array<unsigned char, key_bytes> bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  std::array<char, 2 * key_bytes + 1> hex{};
  sodium_bin2hex(hex.data(), hex.size(), bytes.data(), bytes.size());
  // The raw bytes are wiped once encoded; only the hex text is kept.
  sodium_memzero(bytes.data(), bytes.size());
  return BridgeKey(std::string(hex.data(), 2 * key_bytes));
}

bool BridgeKey::matches(const std::optional<std::string>& received) const noexcept {
  // Lengths are checked first because sodium_memcmp compares a fixed length in constant time. An
  // empty stored key matches nothing.
  if (!received || received->size() != text_.size() || text_.empty()) return false;
  return sodium_memcmp(received->data(), text_.data(), text_.size()) == 0;
}

std::string describe_received_key(const std::optional<std::string>& received) {
  if (!received) return "no key";
  if (sodium_init() < 0) return fmt::format("a key of {} bytes", received->size());
  // A keyed hash would need a secret; a plain BLAKE2b prefix is enough to tell keys apart in a
  // report without writing out what the page sent.
  std::array<unsigned char, 16> digest{};
  crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(received->data()),
                     received->size(), nullptr, 0);
  // Only the first 4 digest bytes are encoded: 8 hex digits plus the NUL that sodium_bin2hex
  // writes.
  std::array<char, 9> hex{};
  sodium_bin2hex(hex.data(), hex.size(), digest.data(), 4);
  return fmt::format("a key of {} bytes with fingerprint {}", received->size(), hex.data());
}

}  // namespace moravel::page_bridge
