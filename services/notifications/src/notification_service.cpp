/*
 * Builds the notification commands with a delivery function that moves each notification onto the
 * application's worker runtime. It also wraps the commands' three members as bridge command
 * handlers that share one commands object, together with the page script builder.
 */
#include "notifications/notification_service.hpp"

#include "page_bridge/permissions.hpp"
#include "platform/notification_sender.hpp"
#include "platform/worker_runtime.hpp"

namespace moravel::notifications {

std::shared_ptr<NotificationCommands> make_notification_service(const platform::AppHandle& app,
                                                                std::string_view product_name) {
  auto deliver = [app](platform::DesktopNotification notification) {
    // The worker runtime is looked up on every delivery, and when it is absent the notification is
    // dropped without a trace.
    auto workers = app.service<platform::WorkerRuntime>();
    if (!workers) return;
    // Whether the server showed it, refused it or was not there at all, nobody is told: the
    // page has its answer already and the shell does not report notification failures.
    workers->spawn(
        [notification = std::move(notification)] { (void)platform::send_desktop_notification(notification); });
  };
  // The executable's file name becomes the app name, which also serves as the default icon.
  return std::make_shared<NotificationCommands>(app.launch().executable.filename().string(), std::string(product_name),
                                                std::move(deliver));
}

page_bridge::BridgeFeature bridge_feature(std::shared_ptr<const NotificationCommands> commands) {
  page_bridge::BridgeFeature feature;
  // bind turns a const member function into a handler that keeps the commands alive through its
  // own copy of the shared pointer.
  auto bind = [commands](page_bridge::Answer (NotificationCommands::*member)(const page_bridge::Invocation&) const) {
    return [commands, member](const page_bridge::Invocation& invocation) { return ((*commands).*member)(invocation); };
  };
  feature.commands.emplace_back(page_bridge::command::is_permission_granted,
                                bind(&NotificationCommands::is_permission_granted));
  feature.commands.emplace_back(page_bridge::command::notify, bind(&NotificationCommands::notify));
  feature.commands.emplace_back(page_bridge::command::request_permission,
                                bind(&NotificationCommands::request_permission));
  feature.page_scripts.push_back(notification_page_script_builder());
  return feature;
}

}  // namespace moravel::notifications
