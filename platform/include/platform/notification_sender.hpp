#pragma once
// One desktop notification, as the session bus's notification server receives it (method
// Notify of org.freedesktop.Notifications).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/result.hpp"

namespace moravel::platform {

struct DesktopNotification {
  std::string app_name;
  std::uint32_t replaces_id = 0;
  std::string app_icon;
  std::string summary;
  std::string body;
  std::vector<std::string> actions;
  std::vector<std::pair<std::string, std::string>> string_hints;
  std::int32_t expire_timeout = -1;  // the server's default
};

// Opens a connection of its own to the session bus, calls Notify, waits for the reply and
// closes the connection. Blocks: call it from a worker. Answers the server's notification id.
Result<std::uint32_t> send_desktop_notification(const DesktopNotification& notification);

}  // namespace moravel::platform
