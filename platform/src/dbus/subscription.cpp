/*
 * Subscribes a handler to D-Bus signals filtered by sender, interface, member, path and first
 * argument. The subscription's lifetime is tied to a movable Subscription value. GDBus owns the
 * heap Listener and frees it through drop_listener once unsubscribed. on_signal drops any body
 * whose type differs from the requested one before calling the handler. Moving leaves the source
 * with id 0, so only one object ever unsubscribes.
 */
#include "platform/dbus/subscription.hpp"

#include <memory>
#include <utility>

namespace moravel::platform::dbus {
namespace {

struct Listener {
  std::string body_type;
  // Shared so that a handler which ends its own subscription still runs to its end.
  std::shared_ptr<Subscription::Handler> handler;
};

// An empty match field becomes null, which GDBus treats as matching anything.
const char* or_null(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

void on_signal(GDBusConnection*, const gchar* sender, const gchar* path, const gchar* interface, const gchar* member,
               GVariant* body, gpointer data) noexcept {
  const auto& listener = *static_cast<Listener*>(data);
  if (body == nullptr || !g_variant_is_of_type(body, G_VARIANT_TYPE(listener.body_type.c_str()))) return;
  // The local copy keeps the handler alive even if it ends its own subscription and the Listener
  // is freed meanwhile.
  auto handler = listener.handler;
  try {
    (*handler)(Signal{sender != nullptr ? sender : "", path, interface, member, body});
  } catch (...) {
    // Nothing may cross into GLib.
  }
}

void drop_listener(gpointer data) noexcept { delete static_cast<Listener*>(data); }

}  // namespace

Subscription Subscription::subscribe(const Connection& bus, const SignalMatch& match, const std::string& body_type,
                                     Handler handler) {
  Subscription subscription;
  // Without a bus, or with an invalid type string, the result has id 0 and listens to nothing;
  // reset on it does nothing.
  if (!bus || !g_variant_type_string_is_valid(body_type.c_str())) return subscription;
  subscription.bus_ = bus;
  subscription.id_ = g_dbus_connection_signal_subscribe(
      bus.get(), or_null(match.sender), or_null(match.interface), or_null(match.member), or_null(match.path),
      or_null(match.arg0), G_DBUS_SIGNAL_FLAGS_NONE, on_signal,
      new Listener{body_type, std::make_shared<Handler>(std::move(handler))}, drop_listener);
  return subscription;
}

Subscription::Subscription(Subscription&& other) noexcept
    : bus_(std::move(other.bus_)), id_(std::exchange(other.id_, 0)) {}

Subscription& Subscription::operator=(Subscription&& other) noexcept {
  if (this != &other) {
    // The target's own subscription ends before it takes over the other's.
    reset();
    bus_ = std::move(other.bus_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

void Subscription::reset() noexcept {
  if (id_ != 0) g_dbus_connection_signal_unsubscribe(bus_.get(), id_);
  id_ = 0;
  bus_ = Connection();
}

}  // namespace moravel::platform::dbus
