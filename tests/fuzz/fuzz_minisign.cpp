// The minisign public-key and signature readers, on the file text and on its Base64 form, and
// verification of whatever parses against a fixed key and message.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "updater/minisign.hpp"

using namespace moravel::updater;

namespace {

constexpr std::string_view message = "package bytes";

void verify_against_fixed_key(const MinisignSignature& signature) {
  MinisignPublicKey key;
  key.key_id = signature.key_id;  // reach the Ed25519 checks, not only the key-id comparison
  key.key.fill(0x42);
  auto verified =
      verify_minisign(key, signature, reinterpret_cast<const std::uint8_t*>(message.data()), message.size());
  if (verified) std::abort();  // nothing forged by the fuzzer can carry a valid signature
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 4) {
    case 0: (void)parse_minisign_public_key(text); break;
    case 1: (void)decode_minisign_public_key(text); break;
    case 2:
      if (auto signature = parse_minisign_signature(text)) verify_against_fixed_key(*signature);
      break;
    default:
      if (auto signature = decode_minisign_signature(text)) verify_against_fixed_key(*signature);
      break;
  }
  return 0;
}
