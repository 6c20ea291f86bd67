#include "bus.hpp"

namespace moravel::single_instance {
namespace {

constexpr const char* daemon_name = "org.freedesktop.DBus";
constexpr const char* daemon_path = "/org/freedesktop/DBus";
constexpr const char* daemon_interface = "org.freedesktop.DBus";
// The daemon answers its own calls at once; anything slower means the bus is unusable.
constexpr int daemon_timeout_ms = 10000;

Error error_from(GErrorPtr error) { return Error(error ? error->message : "unknown D-Bus failure", error ? error->code : 0); }

}  // namespace

Result<GObjectPtr<GDBusConnection>> open_session_bus() {
  GError* raw_error = nullptr;
  GCharPtr address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error));
  if (!address) return Unexpected(error_from(GErrorPtr(raw_error)));
  const auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                       G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  GObjectPtr<GDBusConnection> connection(
      g_dbus_connection_new_for_address_sync(address.get(), flags, nullptr, nullptr, &raw_error));
  if (!connection) return Unexpected(error_from(GErrorPtr(raw_error)));
  // A private connection must not take the process down when the daemon goes away.
  g_dbus_connection_set_exit_on_close(connection.get(), FALSE);
  return connection;
}

Result<std::uint32_t> request_name(GDBusConnection* connection, const std::string& name, std::uint32_t flags) {
  GError* raw_error = nullptr;
  GHandle<GVariant, g_variant_unref> reply(g_dbus_connection_call_sync(
      connection, daemon_name, daemon_path, daemon_interface, "RequestName", g_variant_new("(su)", name.c_str(), flags),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, daemon_timeout_ms, nullptr, &raw_error));
  if (!reply) return Unexpected(error_from(GErrorPtr(raw_error)));
  // GDBus has checked the reply against the "(u)" asked for; checked again before reading it.
  if (!g_variant_is_of_type(reply.get(), G_VARIANT_TYPE("(u)"))) return fail("the bus's RequestName reply is not (u)");
  guint32 code = 0;
  g_variant_get(reply.get(), "(u)", &code);
  return std::uint32_t{code};
}

void release_name(GDBusConnection* connection, const std::string& name) noexcept {
  GError* raw_error = nullptr;
  GHandle<GVariant, g_variant_unref> reply(g_dbus_connection_call_sync(
      connection, daemon_name, daemon_path, daemon_interface, "ReleaseName", g_variant_new("(s)", name.c_str()),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, daemon_timeout_ms, nullptr, &raw_error));
  GErrorPtr ignored(raw_error);
}

}  // namespace moravel::single_instance
