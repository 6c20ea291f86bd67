#pragma once
// A signal subscription as a value: it listens for as long as it lives.
#include <functional>
#include <string>
#include <string_view>

#include "platform/dbus/connection.hpp"

namespace moravel::platform::dbus {

// Which signals to hear; an empty field matches anything.
struct SignalMatch {
  std::string sender{};
  std::string interface {};
  std::string member{};
  std::string path{};
  std::string arg0{};
};

struct Signal {
  std::string_view sender;
  std::string_view path;
  std::string_view interface;
  std::string_view member;
  GVariant* body;  // borrowed; of the subscription's body type
};

class Subscription {
 public:
  using Handler = std::function<void(const Signal& signal)>;

  Subscription() = default;
  // Hands `handler` each matching signal whose body has the type `body_type`; signals with
  // another body are dropped unread. Signals arrive on the thread-default main context of the
  // caller; what the handler throws is dropped at the bus's edge.
  static Subscription subscribe(const Connection& bus, const SignalMatch& match, const std::string& body_type,
                                Handler handler);

  ~Subscription() { reset(); }
  Subscription(Subscription&& other) noexcept;
  Subscription& operator=(Subscription&& other) noexcept;
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;

  [[nodiscard]] bool active() const noexcept { return id_ != 0; }
  // Stops listening; the handler is released once GLib is done with it.
  void reset() noexcept;

 private:
  Connection bus_;
  guint id_ = 0;
};

}  // namespace moravel::platform::dbus
