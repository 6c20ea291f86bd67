/*
 * Checks an options object against a fixed table of keys and their kinds, then reads only the four
 * string fields out of it. Every listed key that is present and non-null must match its kind, and
 * the first mismatch in table order gives the error. Keys not in the table are never looked at.
 */
#include "notifications/notification_options.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "platform/json_integer.hpp"

namespace moravel::notifications {
namespace {

enum class Kind { Int32, String, Boolean, Object, Strings, Objects };

struct Key {
  std::string_view name;
  Kind kind;
};

// The order of this table decides which error is reported when several keys are wrong: for {"id":
// "x", "title": 5} the message names `id`.
constexpr std::array<Key, 20> keys{{
    {"id", Kind::Int32},           {"channelId", Kind::String},
    {"title", Kind::String},       {"body", Kind::String},
    {"schedule", Kind::Object},    {"largeBody", Kind::String},
    {"summary", Kind::String},     {"actionTypeId", Kind::String},
    {"group", Kind::String},       {"groupSummary", Kind::Boolean},
    {"sound", Kind::String},       {"inboxLines", Kind::Strings},
    {"icon", Kind::String},        {"largeIcon", Kind::String},
    {"iconColor", Kind::String},   {"attachments", Kind::Objects},
    {"extra", Kind::Object},       {"ongoing", Kind::Boolean},
    {"autoCancel", Kind::Boolean}, {"silent", Kind::Boolean},
}};

std::string_view expected(Kind kind) {
  switch (kind) {
    case Kind::Int32: return "a 32-bit integer";
    case Kind::String: return "a string";
    case Kind::Boolean: return "a boolean";
    case Kind::Object: return "an object";
    case Kind::Strings: return "an array of strings";
    case Kind::Objects: return "an array of objects";
  }
  return "a value";
}

bool has_kind(const nlohmann::json& value, Kind kind) {
  switch (kind) {
    // Int32 accepts only values that json_integer reads as an int32_t.
    case Kind::Int32: return json_integer<std::int32_t>(value).has_value();
    case Kind::String: return value.is_string();
    case Kind::Boolean: return value.is_boolean();
    case Kind::Object: return value.is_object();
    case Kind::Strings:
      // An empty array passes both array kinds, since all_of over no items is true.
      return value.is_array() &&
             std::all_of(value.begin(), value.end(), [](const auto& item) { return item.is_string(); });
    case Kind::Objects:
      return value.is_array() &&
             std::all_of(value.begin(), value.end(), [](const auto& item) { return item.is_object(); });
  }
  return false;
}

std::optional<std::string> text(const nlohmann::json& options, std::string_view name) {
  const auto member = options.find(name);
  if (member == options.end() || member->is_null()) return std::nullopt;
  // get<std::string> meets only strings here, because decode_options has already refused a
  // non-string title, body, icon or sound and skipped null.
  return member->get<std::string>();
}

}  // namespace

std::variant<NotificationOptions, std::string> decode_options(const nlohmann::json& options) {
  // A value that is not an object, null included, is refused before any key is looked at.
  if (!options.is_object()) return std::string("invalid type: expected an object");
  for (const Key& key : keys) {
    const auto member = options.find(key.name);
    if (member == options.end() || member->is_null()) continue;
    if (!has_kind(*member, key.kind)) {
      return fmt::format("invalid type for field `{}`: expected {}", key.name, expected(key.kind));
    }
  }
  return NotificationOptions{text(options, "title"), text(options, "body"), text(options, "icon"),
                             text(options, "sound")};
}

}  // namespace moravel::notifications
