#pragma once
// The page's notification options: every key the page may send, with its type. Only the title,
// body, icon and sound are used on this desktop; the others are checked and then ignored.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <variant>

namespace moravel::notifications {

struct NotificationOptions {
  std::optional<std::string> title;
  std::optional<std::string> body;
  std::optional<std::string> icon;
  std::optional<std::string> sound;
};

// Decodes an options object. Keys not listed are accepted, a listed key whose value has the
// wrong type is refused (null counts as absent). The error is the decoder's message.
std::variant<NotificationOptions, std::string> decode_options(const nlohmann::json& options);

}  // namespace moravel::notifications
