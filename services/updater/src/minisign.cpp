/*
 * Decodes minisign public keys and signatures and verifies data against them with libsodium. Each
 * input comes as Base64 of the key or .sig file text; that outer layer must decode to UTF-8.
 * Selected lines of the text hold more Base64, the inner layer, whose decoded bytes must have a
 * fixed length. These bytes carry two algorithm bytes, then the key id at offset 2 and the key or
 * signature at offset 10. verify_package_signature decodes both inputs, then verify_minisign
 * checks the key id, the signature over the data (or its BLAKE2b digest when prehashed), and the
 * global signature over the signature plus the trusted comment.
 */
#include "updater/minisign.hpp"

#include <fmt/format.h>
#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "updater/base64.hpp"
#include "updater/utf8.hpp"

namespace moravel::updater {
namespace {

constexpr std::string_view trusted_prefix = "trusted comment: ";

// Splits on '\n' and drops one trailing '\r' per line, so CRLF text works. A trailing newline
// yields a final empty line, and empty text yields one empty line.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

std::string_view trim_ascii(std::string_view text) {
  // Only space, tab and CR are trimmed, not other whitespace.
  auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

// Decodes a Base64 line of the inner layer, which must hold exactly `size` bytes.
Result<std::vector<std::uint8_t>> decode_inner(std::string_view line, std::size_t size) {
  auto bytes = base64_decode(trim_ascii(line));
  // A decode failure and a wrong length give the same invalid-encoding error.
  if (!bytes || bytes->size() != size) return fail(std::string(minisign_error::invalid_encoding));
  return bytes;
}

// Returns whether the algorithm is prehashed ("ED") or not ("Ed"); anything else is refused.
Result<bool> read_algorithm(const std::vector<std::uint8_t>& bytes) {
  // Indexes the first two bytes without a size check; callers pass only decode_inner results,
  // whose fixed lengths are well above two.
  if (bytes[0] == 'E' && bytes[1] == 'd') return false;
  if (bytes[0] == 'E' && bytes[1] == 'D') return true;
  return fail(std::string(minisign_error::unsupported_algorithm));
}

template <std::size_t N>
void copy_bytes(std::array<std::uint8_t, N>& out, const std::vector<std::uint8_t>& in, std::size_t offset) {
  // No bounds check: the caller's fixed-length check must keep offset + N inside the vector.
  std::copy_n(in.begin() + static_cast<std::ptrdiff_t>(offset), N, out.begin());
}

// Outer layer: Base64 whose bytes must be UTF-8 text.
Result<std::string> decode_outer(std::string_view base64_text) {
  auto bytes = MORAVEL_TRY(base64_decode(base64_text));
  std::string text(bytes.begin(), bytes.end());
  if (!is_valid_utf8(text)) {
    return fail(
        fmt::format("The text `{}` could not be decoded. It must be valid Base64 and must be the contents "
                    "of the package's \".sig\" file given as a string.",
                    base64_text));
  }
  return text;
}

void ensure_sodium() {
  // sodium_init is idempotent and thread-safe; it only fails when the system has no entropy
  // source, which verification does not need.
  static const int initialised = sodium_init();
  (void)initialised;
}

}  // namespace

// Only the second line is read; the first line is not checked, and lines after the second are
// ignored.
Result<MinisignPublicKey> parse_minisign_public_key(std::string_view file_text) {
  auto lines = split_lines(file_text);
  if (lines.size() < 2) return fail(std::string(minisign_error::invalid_encoding));
  auto bytes = MORAVEL_TRY(decode_inner(lines[1], 42));
  // Both algorithm tags are accepted for a key, and the result is dropped because only signatures
  // record prehashing.
  MORAVEL_TRY(read_algorithm(bytes));
  MinisignPublicKey key;
  copy_bytes(key.key_id, bytes, 2);
  copy_bytes(key.key, bytes, 10);
  return key;
}

Result<MinisignSignature> parse_minisign_signature(std::string_view file_text) {
  auto lines = split_lines(file_text);
  if (lines.size() < 4) return fail(std::string(minisign_error::invalid_encoding));
  auto bytes = MORAVEL_TRY(decode_inner(lines[1], 74));
  auto prehashed = MORAVEL_TRY(read_algorithm(bytes));
  if (!lines[2].starts_with(trusted_prefix)) return fail(std::string(minisign_error::invalid_encoding));
  auto global = MORAVEL_TRY(decode_inner(lines[3], 64));

  MinisignSignature signature;
  signature.prehashed = prehashed;
  copy_bytes(signature.key_id, bytes, 2);
  copy_bytes(signature.signature, bytes, 10);
  // Stored without the prefix but with any trailing spaces, because this line is not trimmed;
  // these are the exact bytes the global signature covers.
  signature.trusted_comment = std::string(lines[2].substr(trusted_prefix.size()));
  copy_bytes(signature.global_signature, global, 0);
  return signature;
}

Result<MinisignPublicKey> decode_minisign_public_key(std::string_view base64_text) {
  auto text = MORAVEL_TRY(decode_outer(base64_text));
  return parse_minisign_public_key(text);
}

Result<MinisignSignature> decode_minisign_signature(std::string_view base64_text) {
  auto text = MORAVEL_TRY(decode_outer(base64_text));
  return parse_minisign_signature(text);
}

Result<void> verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature, const std::uint8_t* data,
                             std::size_t size) {
  ensure_sodium();
  // Key ids are compared before any cryptography, so a signature made with another key fails as
  // different_key rather than verification_failed.
  if (signature.key_id != key.key_id) return fail(std::string(minisign_error::different_key));
  int verified = 0;
  if (signature.prehashed) {
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    // A prehashed signature covers the BLAKE2b digest of the data, crypto_generichash_BYTES_MAX
    // bytes long, rather than the data itself.
    crypto_generichash(digest.data(), digest.size(), data, size, nullptr, 0);
    verified = crypto_sign_verify_detached(signature.signature.data(), digest.data(), digest.size(), key.key.data());
  } else {
    verified = crypto_sign_verify_detached(signature.signature.data(), data, size, key.key.data());
  }
  if (verified != 0) return fail(std::string(minisign_error::verification_failed));

  // The global signature covers the raw signature bytes followed by the trusted comment text, so
  // editing the comment fails verification even when the data signature holds.
  std::vector<std::uint8_t> global_message(signature.signature.begin(), signature.signature.end());
  global_message.insert(global_message.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), global_message.data(), global_message.size(),
                                  key.key.data()) != 0) {
    return fail(std::string(minisign_error::verification_failed));
  }
  return {};
}

// The key is decoded first, so a bad key is reported ahead of a bad signature.
Result<void> verify_package_signature(const std::uint8_t* data, std::size_t size, std::string_view signature_base64,
                                      std::string_view public_key_base64) {
  auto key = MORAVEL_TRY(decode_minisign_public_key(public_key_base64));
  auto signature = MORAVEL_TRY(decode_minisign_signature(signature_base64));
  return verify_minisign(key, signature, data, size);
}

}  // namespace moravel::updater
