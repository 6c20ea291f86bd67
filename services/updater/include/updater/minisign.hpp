#pragma once
// minisign public keys and signatures, and the verification of a package against them.
//
// The updater's public key and every release signature arrive as standard Base64 of the text of a
// minisign file:
//   public key file:  "untrusted comment: ..." / Base64 of "Ed" or "ED", key id (8), key (32)
//   signature file:   "untrusted comment: ..." / Base64 of algorithm (2), key id (8), signature (64)
//                     / "trusted comment: <text>" / Base64 of the global signature (64)
// "Ed" signs the package bytes, "ED" their BLAKE2b-512 digest. The global signature covers the
// 64 signature bytes followed by the trusted comment text.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace moravel::updater {

namespace minisign_error {
inline constexpr std::string_view invalid_encoding = "Invalid encoding in minisign data";
inline constexpr std::string_view unsupported_algorithm =
    "This signature algorithm is not supported by this implementation";
inline constexpr std::string_view different_key =
    "The signature was created with a different key than the one provided";
inline constexpr std::string_view verification_failed = "The signature verification failed";
}  // namespace minisign_error

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
  bool prehashed = false;  // "ED": the signature covers the BLAKE2b-512 digest
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// The text of a public-key or signature file (the inner layer).
Result<MinisignPublicKey> parse_minisign_public_key(std::string_view file_text);
Result<MinisignSignature> parse_minisign_signature(std::string_view file_text);

// The Base64 forms that the configuration and the manifest carry (outer layer, then inner).
Result<MinisignPublicKey> decode_minisign_public_key(std::string_view base64_text);
Result<MinisignSignature> decode_minisign_signature(std::string_view base64_text);

Result<void> verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature, const std::uint8_t* data,
                             std::size_t size);

// Decodes both texts and verifies `data`; the whole signature check of a downloaded package.
Result<void> verify_package_signature(const std::uint8_t* data, std::size_t size, std::string_view signature_base64,
                                      std::string_view public_key_base64);

}  // namespace moravel::updater
