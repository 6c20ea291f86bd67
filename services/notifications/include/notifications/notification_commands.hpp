#pragma once
// The page's three notification commands. Permission is always granted and nobody is asked;
// a notification is built from the page's options and handed on to be shown asynchronously.
#include <functional>
#include <optional>
#include <string>

#include "page_bridge/bridge_feature.hpp"
#include "page_bridge/command_call.hpp"
#include "platform/desktop_notification.hpp"

namespace moravel::notifications {

// Takes a built notification and shows it later, off the calling thread.
using Deliver = std::function<void(platform::DesktopNotification)>;

class NotificationCommands {
 public:
  // `app_name` is the running executable's file name; `product_name` titles a notification
  // that has none.
  NotificationCommands(std::string app_name, std::string product_name, Deliver deliver);

  [[nodiscard]] page_bridge::Answer is_permission_granted(const page_bridge::Invocation& invocation) const;
  [[nodiscard]] page_bridge::Answer request_permission(const page_bridge::Invocation& invocation) const;
  // Answers null once the notification is handed on; the page is never told how showing went.
  [[nodiscard]] page_bridge::Answer notify(const page_bridge::Invocation& invocation) const;

 private:
  std::string app_name_;
  std::string product_name_;
  Deliver deliver_;
};

// The page-world replacement of window.Notification that forwards to the commands above. Pages
// of `granted_origin` start with the permission granted; nothing starts every page with it.
std::string notification_page_script(const std::optional<std::string>& granted_origin);

// Builds that script for the bridge, granted to the app's origin where the bridge answers it.
page_bridge::PageScriptBuilder notification_page_script_builder();

}  // namespace moravel::notifications
