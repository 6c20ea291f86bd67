#pragma once
// One desktop notification, as the session bus's notification server receives it (method
// Notify of org.freedesktop.Notifications).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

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

}  // namespace moravel::platform
