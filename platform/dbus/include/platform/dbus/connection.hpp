#pragma once
// The shell's one way onto the session bus. Everything that speaks D-Bus goes through this
// folder: a connection, typed calls, signal subscriptions and exported objects, each failure an
// error value and each message body checked against its expected type before anyone reads it.
#include <gio/gio.h>

#include <functional>
#include <string>

#include "platform/gobject_ptr.hpp"
#include "platform/result.hpp"

namespace moravel::platform::dbus {

using VariantPtr = GHandle<GVariant, g_variant_unref>;

// Takes ownership of `raw_error` (which may be null) and turns it into an error value; a remote
// error's "GDBus.Error:<name>: " prefix is left out of the message.
Error error_from(GError* raw_error);

class Connection {
 public:
  Connection() = default;

  // A connection of its own to the session bus, registered with the daemon (Hello done).
  // Nothing else shares it, so its owner may close it; the process lives on when the bus goes.
  static Result<Connection> open_private_session();
  // The same without blocking: `done` runs on the thread-default main context of the caller.
  static void open_private_session_async(std::function<void(Result<Connection>)> done);

  // The process's shared session connection, for the life of the process.
  static Result<Connection> shared_session();
  // The same without blocking: `done` runs on the thread-default main context of the caller.
  static void shared_session_async(std::function<void(Result<Connection>)> done);

  [[nodiscard]] GDBusConnection* get() const noexcept { return bus_.get(); }
  explicit operator bool() const noexcept { return static_cast<bool>(bus_); }
  // ":1.42"; "" without a connection.
  [[nodiscard]] std::string unique_name() const;

  // Flushes and closes the connection for every holder; for private connections only.
  void close() noexcept;

 private:
  explicit Connection(GObjectPtr<GDBusConnection> bus) : bus_(std::move(bus)) {}
  GObjectPtr<GDBusConnection> bus_;
};

}  // namespace moravel::platform::dbus
