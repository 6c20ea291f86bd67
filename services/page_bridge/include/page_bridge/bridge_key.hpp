#pragma once
// The per-process secret that every bridge call must carry. It is written only into the script
// that runs in the bridge's own script world, which the page cannot read.
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace moravel::page_bridge {

class BridgeKey {
 public:
  // 256 random bits from the system's CSPRNG, as 64 lower-case hex digits.
  static Result<BridgeKey> generate();
  // For tests: a key with a known value.
  static BridgeKey from_text(std::string text) { return BridgeKey(std::move(text)); }

  // Constant-time comparison; a missing key never matches.
  [[nodiscard]] bool matches(const std::optional<std::string>& received) const noexcept;

  // The key itself, for the bridge script only. Never log it.
  [[nodiscard]] const std::string& text() const noexcept { return text_; }

 private:
  explicit BridgeKey(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

// A short, non-reversible description of a received key for diagnostics: "no key" or
// "a key of N bytes with fingerprint XXXXXXXX".
std::string describe_received_key(const std::optional<std::string>& received);

}  // namespace moravel::page_bridge
