#pragma once
// A desktop notification server of the test's own on the session bus named by
// DBUS_SESSION_BUS_ADDRESS: owns org.freedesktop.Notifications, answers Notify on a thread of its
// own and hands each summary to a callback (on that thread).
#include <functional>
#include <string>
#include <thread>

#include <glib.h>

namespace moravel::testing {

class FakeNotificationServer {
 public:
  using OnNotify = std::function<void(const std::string& summary)>;

  explicit FakeNotificationServer(OnNotify on_notify);
  ~FakeNotificationServer();
  FakeNotificationServer(const FakeNotificationServer&) = delete;
  FakeNotificationServer& operator=(const FakeNotificationServer&) = delete;

  // Empty when the server owns its name and answers; else why not.
  [[nodiscard]] const std::string& failure() const noexcept { return failure_; }

 private:
  void serve(std::string address);

  OnNotify on_notify_;
  std::string failure_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
};

}  // namespace moravel::testing
