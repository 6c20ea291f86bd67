#include "platform/notification_sender.hpp"

#include <gio/gio.h>

#include "platform/gobject_ptr.hpp"

namespace moravel::platform {
namespace {

// Long enough for a busy server, short enough that a hung one does not hold a worker for good.
constexpr int notify_timeout_ms = 10'000;

Unexpected<Error> from_gerror(GError* raw_error) {
  GErrorPtr error(raw_error);
  return fail(error ? error->message : "unknown D-Bus failure", error ? error->code : 0);
}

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
                       notification.app_icon.c_str(), notification.summary.c_str(), notification.body.c_str(),
                       &actions, &hints, notification.expire_timeout);
}

}  // namespace

Result<std::uint32_t> send_desktop_notification(const DesktopNotification& notification) {
  GError* raw_error = nullptr;
  GCharPtr address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error));
  if (!address) return from_gerror(raw_error);
  // A connection of our own, not the process's shared one: nothing stays open between
  // notifications, and a bus that went away is found again on the next one.
  GObjectPtr<GDBusConnection> connection(g_dbus_connection_new_for_address_sync(
      address.get(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &raw_error));
  if (!connection) return from_gerror(raw_error);
  GHandle<GVariant, g_variant_unref> reply(g_dbus_connection_call_sync(
      connection.get(), "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
      "org.freedesktop.Notifications", "Notify", notify_arguments(notification), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, notify_timeout_ms, nullptr, &raw_error));
  g_dbus_connection_close_sync(connection.get(), nullptr, nullptr);
  if (!reply) return from_gerror(raw_error);
  // GDBus has checked the reply against the "(u)" asked for; checked again before reading it.
  if (!g_variant_is_of_type(reply.get(), G_VARIANT_TYPE("(u)"))) return fail("the notification server's reply is not (u)");
  std::uint32_t id = 0;
  g_variant_get(reply.get(), "(u)", &id);
  return id;
}

}  // namespace moravel::platform
