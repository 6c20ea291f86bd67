/*
 * Answers the permission queries with fixed grants and turns a notify call into a desktop
 * notification. The arguments are parsed, the `options` member is decoded, defaults are filled in
 * from the app and product names, and the result is handed to the delivery function before null is
 * returned.
 */
#include "notifications/notification_commands.hpp"

#include <variant>

#include "notifications/notification_options.hpp"
#include "page_bridge/arguments.hpp"

namespace moravel::notifications {

NotificationCommands::NotificationCommands(std::string app_name, std::string product_name, Deliver deliver)
    : app_name_(std::move(app_name)), product_name_(std::move(product_name)), deliver_(std::move(deliver)) {}

page_bridge::Answer NotificationCommands::is_permission_granted(const page_bridge::Invocation&) const {
  return nlohmann::json(true);
}

page_bridge::Answer NotificationCommands::request_permission(const page_bridge::Invocation&) const {
  return nlohmann::json("granted");
}

page_bridge::Answer NotificationCommands::notify(const page_bridge::Invocation& invocation) const {
  const std::string& command = invocation.call.command;
  auto parsed = page_bridge::Arguments::parse(invocation.call.args_json, "options");
  if (auto* error = std::get_if<page_bridge::ArgumentError>(&parsed)) {
    return page_bridge::invalid_args(error->argument, command, error->message);
  }
  const nlohmann::json* given = std::get<page_bridge::Arguments>(parsed).find("options");
  // A missing or null `options` is refused under that argument's name, in the same way as an
  // options value of the wrong type.
  if (given == nullptr) return page_bridge::invalid_args("options", command, "missing required key `options`");
  auto decoded = decode_options(*given);
  if (auto* message = std::get_if<std::string>(&decoded))
    return page_bridge::invalid_args("options", command, *message);
  const NotificationOptions& options = std::get<NotificationOptions>(decoded);

  platform::DesktopNotification notification;
  notification.app_name = app_name_;
  // Defaults: with no icon the executable's name is used as the icon, with no title the product
  // name, and with no body an empty body. A sound becomes the "sound-name" hint.
  notification.app_icon = options.icon.value_or(app_name_);
  notification.summary = options.title.value_or(product_name_);
  notification.body = options.body.value_or("");
  if (options.sound) notification.string_hints.emplace_back("sound-name", *options.sound);
  deliver_(std::move(notification));
  return nlohmann::json(nullptr);
}

}  // namespace moravel::notifications
