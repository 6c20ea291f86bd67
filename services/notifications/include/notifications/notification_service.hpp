#pragma once
// The notification commands as a service of the application: notifications are sent from the
// application's worker runtime, each over a session-bus connection of its own.
#include <memory>
#include <string_view>

#include "notifications/notification_commands.hpp"
#include "page_bridge/bridge_feature.hpp"
#include "platform/application.hpp"

namespace moravel::notifications {

std::shared_ptr<NotificationCommands> make_notification_service(const platform::AppHandle& app,
                                                                std::string_view product_name);

// The commands and the page's Notification replacement, for the page bridge.
page_bridge::BridgeFeature bridge_feature(std::shared_ptr<const NotificationCommands> commands);

}  // namespace moravel::notifications
