#pragma once
// Hands a desktop notification to the session bus's notification server.
#include <cstdint>

#include "platform/desktop_notification.hpp"
#include "platform/result.hpp"

namespace moravel::platform {

// Opens a connection of its own to the session bus, calls Notify, waits for the reply and
// closes the connection. Blocks: call it from a worker. Answers the server's notification id.
Result<std::uint32_t> send_desktop_notification(const DesktopNotification& notification);

}  // namespace moravel::platform
