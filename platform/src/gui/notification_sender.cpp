#include "platform/notification_sender.hpp"

#include "platform/dbus/call.hpp"

namespace moravel::platform {
namespace {

using namespace std::chrono_literals;

// Long enough for a busy server, short enough that a hung one does not hold a worker for good.
constexpr dbus::CallOptions notify_call{.timeout = 10s};

GVariant* notify_arguments(const DesktopNotification& notification) {
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  for (const std::string& action : notification.actions) g_variant_builder_add(&actions, "s", action.c_str());
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  for (const auto& [name, value] : notification.string_hints) {
    g_variant_builder_add(&hints, "{sv}", name.c_str(), g_variant_new_string(value.c_str()));
  }
  return g_variant_new("(susssasa{sv}i)", notification.app_name.c_str(), notification.replaces_id,
                       notification.app_icon.c_str(), notification.summary.c_str(), notification.body.c_str(), &actions,
                       &hints, notification.expire_timeout);
}

}  // namespace

Result<std::uint32_t> send_desktop_notification(const DesktopNotification& notification) {
  // A connection of our own, not the process's shared one: nothing stays open between
  // notifications, and a bus that went away is found again on the next one.
  auto connection = dbus::Connection::open_private_session();
  if (!connection) return Unexpected(std::move(connection).error());
  auto reply = dbus::call(
      *connection,
      {"org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.Notifications", "Notify"},
      notify_arguments(notification), "(u)", notify_call);
  connection->close();
  if (!reply) return Unexpected(std::move(reply).error());
  guint32 id = 0;
  g_variant_get(reply->get(), "(u)", &id);
  return std::uint32_t{id};
}

}  // namespace moravel::platform
