/*
 * Makes D-Bus method calls on a Connection, either synchronously or asynchronously. Both paths
 * take ownership of the parameters and reject an invalid reply type string or a missing connection
 * before touching GDBus. Each reply passes through one shared check that turns a GError, or a body
 * of the wrong shape, into an Error. The async path keeps the method, reply type and callback in a
 * heap PendingCall, which on_reply frees after answering. Failures found before the call starts
 * are answered later from the caller's main context.
 */
#include "platform/dbus/call.hpp"

#include <memory>
#include <utility>

#include "answer_later.hpp"

namespace moravel::platform::dbus {
namespace {

GDBusCallFlags flags_for(const CallOptions& options) {
  return options.auto_start == AutoStart::Yes ? G_DBUS_CALL_FLAGS_NONE : G_DBUS_CALL_FLAGS_NO_AUTO_START;
}

gint timeout_for(const CallOptions& options) {
  const auto count = options.timeout.count();
  // A negative count maps to -1, which is GDBus's default timeout. Counts above gint are clamped,
  // so 3000000000 becomes G_MAXINT.
  return count < 0 ? -1 : count > G_MAXINT ? G_MAXINT : static_cast<gint>(count);
}

// GDBus checks the reply against the type it was given; this check stands on its own so that
// no caller ever reads a body of another shape.
Result<VariantPtr> checked(VariantPtr reply, GError* raw_error, const Method& method, const std::string& reply_type) {
  // A null reply means GDBus set raw_error, and error_from takes ownership of it.
  if (!reply) return Unexpected(error_from(raw_error));
  if (!g_variant_is_of_type(reply.get(), G_VARIANT_TYPE(reply_type.c_str()))) {
    return fail(method.interface + "." + method.name + " answered " + g_variant_get_type_string(reply.get()) +
                " where " + reply_type + " was expected");
  }
  return reply;
}

// An invalid type string would make GLib abort; it is a programming error, caught here.
Result<void> valid_reply_type(const std::string& reply_type) {
  if (!g_variant_type_string_is_valid(reply_type.c_str())) return fail("not a D-Bus type: " + reply_type);
  return {};
}

struct PendingCall {
  Method method;
  std::string reply_type;
  std::function<void(Result<VariantPtr>)> done;
};

void on_reply(GObject* source, GAsyncResult* result, gpointer data) noexcept {
  // Taking ownership first frees the PendingCall on every path, including when done throws.
  std::unique_ptr<PendingCall> pending(static_cast<PendingCall*>(data));
  GError* raw_error = nullptr;
  VariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw_error));
  try {
    pending->done(checked(std::move(reply), raw_error, pending->method, pending->reply_type));
  } catch (...) {
    // Nothing may cross into GLib.
  }
}

}  // namespace

Result<VariantPtr> call(const Connection& bus, const Method& method, GVariant* parameters,
                        const std::string& reply_type, CallOptions options) {
  // Sinking makes a floating parameter owned here, so it is released even on the early returns
  // below.
  VariantPtr owned(parameters != nullptr ? g_variant_ref_sink(parameters) : nullptr);
  if (auto valid = valid_reply_type(reply_type); !valid) return Unexpected(std::move(valid).error());
  if (!bus) return fail("no connection to the bus");
  GError* raw_error = nullptr;
  VariantPtr reply(g_dbus_connection_call_sync(
      bus.get(), method.destination.c_str(), method.path.c_str(), method.interface.c_str(), method.name.c_str(),
      owned.get(), G_VARIANT_TYPE(reply_type.c_str()), flags_for(options), timeout_for(options), nullptr, &raw_error));
  return checked(std::move(reply), raw_error, method, reply_type);
}

void call_async(const Connection& bus, const Method& method, GVariant* parameters, const std::string& reply_type,
                CallOptions options, std::function<void(Result<VariantPtr> reply)> done) {
  VariantPtr owned(parameters != nullptr ? g_variant_ref_sink(parameters) : nullptr);
  Result<void> usable = valid_reply_type(reply_type);
  // The type check runs first, so an invalid type is reported even when there is no connection as
  // well.
  if (usable && !bus) usable = fail("no connection to the bus");
  if (!usable) {
    answer_failure_later(std::move(done), std::move(usable).error());
    return;
  }
  // Freed by on_reply. The method and reply type are copied because the caller's values need not
  // outlive the call.
  auto* pending = new PendingCall{method, reply_type, std::move(done)};
  g_dbus_connection_call(bus.get(), method.destination.c_str(), method.path.c_str(), method.interface.c_str(),
                         method.name.c_str(), owned.get(), G_VARIANT_TYPE(reply_type.c_str()), flags_for(options),
                         timeout_for(options), nullptr, on_reply, pending);
}

}  // namespace moravel::platform::dbus
