/*
 * Opens session-bus connections and turns GDBus errors into Error values. A shared connection
 * comes through g_bus_get; a private one is built from the session bus address. Private
 * connections authenticate as a message-bus client and are set not to end the process when closed.
 * Each asynchronous form moves the callback into a heap SessionDone. The GLib completion callback
 * reclaims it with unique_ptr and invokes it once, with either a Connection or an Error.
 */
#include "platform/dbus/connection.hpp"

#include <memory>

#include "answer_later.hpp"

namespace moravel::platform::dbus {

Error error_from(GError* raw_error) {
  // The GError is owned here and freed when this returns.
  GErrorPtr error(raw_error);
  // A null error still yields a message, so callers always get some text.
  if (!error) return Error("unknown D-Bus failure");
  // "GDBus.Error:org.freedesktop.DBus.Error.ServiceUnknown: ..." reads better without the name.
  g_dbus_error_strip_remote_error(error.get());
  // The GError code is kept, so callers such as registry_missing can compare it with GDBus error
  // codes.
  return Error(error->message, error->code);
}

namespace {

// The message-bus flag makes connection setup call Hello, so the private connection gets its own
// unique name.
constexpr auto private_flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);

using SessionDone = std::function<void(Result<Connection>)>;

}  // namespace

Result<Connection> Connection::open_private_session() {
  GError* raw_error = nullptr;
  GCharPtr address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error));
  if (!address) return Unexpected(error_from(raw_error));
  GObjectPtr<GDBusConnection> bus(
      g_dbus_connection_new_for_address_sync(address.get(), private_flags, nullptr, nullptr, &raw_error));
  if (!bus) return Unexpected(error_from(raw_error));
  // A private connection must not take the process down when the daemon goes away.
  g_dbus_connection_set_exit_on_close(bus.get(), FALSE);
  return Connection(std::move(bus));
}

void Connection::open_private_session_async(std::function<void(Result<Connection>)> done) {
  auto on_bus = [](GObject*, GAsyncResult* result, gpointer data) noexcept {
    // Reclaimed first so the callback is freed on every path, including when it throws.
    std::unique_ptr<SessionDone> done_here(static_cast<SessionDone*>(data));
    GError* raw_error = nullptr;
    GObjectPtr<GDBusConnection> bus(g_dbus_connection_new_for_address_finish(result, &raw_error));
    try {
      if (!bus) {
        (*done_here)(Unexpected(error_from(raw_error)));
        return;
      }
      // Same setting as the synchronous path: a closed private connection must not end the
      // process.
      g_dbus_connection_set_exit_on_close(bus.get(), FALSE);
      (*done_here)(Connection(std::move(bus)));
    } catch (...) {
      // Nothing may cross into GLib.
    }
  };
  // Reading the address only looks at the environment (or, without one, asks the X server).
  GError* raw_error = nullptr;
  GCharPtr address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error));
  if (!address) {
    // Answered from the main context, so done never runs before this function returns, just as on
    // the success path.
    answer_failure_later(std::move(done), error_from(raw_error));
    return;
  }
  g_dbus_connection_new_for_address(address.get(), private_flags, nullptr, nullptr, on_bus,
                                    new SessionDone(std::move(done)));
}

Result<Connection> Connection::shared_session() {
  GError* raw_error = nullptr;
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error));
  // g_bus_get hands out the process-wide shared session connection, so each call yields the same
  // bus.
  if (!bus) return Unexpected(error_from(raw_error));
  return Connection(std::move(bus));
}

void Connection::shared_session_async(std::function<void(Result<Connection>)> done) {
  auto on_bus = [](GObject*, GAsyncResult* result, gpointer data) noexcept {
    std::unique_ptr<SessionDone> done_here(static_cast<SessionDone*>(data));
    GError* raw_error = nullptr;
    GObjectPtr<GDBusConnection> bus(g_bus_get_finish(result, &raw_error));
    try {
      if (!bus) {
        (*done_here)(Unexpected(error_from(raw_error)));
      } else {
        (*done_here)(Connection(std::move(bus)));
      }
    } catch (...) {
      // Nothing may cross into GLib.
    }
  };
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, new SessionDone(std::move(done)));
}

std::string Connection::unique_name() const {
  // A default-constructed connection yields an empty name.
  if (!bus_) return {};
  const gchar* name = g_dbus_connection_get_unique_name(bus_.get());
  return name != nullptr ? name : "";
}

void Connection::close() noexcept {
  // Closes synchronously and ignores errors. On a shared connection this closes it for every
  // holder.
  if (bus_) g_dbus_connection_close_sync(bus_.get(), nullptr, nullptr);
}

}  // namespace moravel::platform::dbus
