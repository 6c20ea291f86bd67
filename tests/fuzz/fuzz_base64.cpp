// The Base64 decoder: canonical input only, so whatever decodes must encode back to itself.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "updater/base64.hpp"

using namespace moravel::updater;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto decoded = base64_decode(text);
  if (decoded && base64_encode(decoded->data(), decoded->size()) != text) std::abort();

  auto round_trip = base64_decode(base64_encode(data, size));
  if (!round_trip || round_trip->size() != size ||
      (size > 0 && !std::equal(round_trip->begin(), round_trip->end(), data))) {
    std::abort();
  }
  return 0;
}
