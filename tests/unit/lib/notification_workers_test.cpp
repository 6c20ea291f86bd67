// Update work never delays a notification: with every update worker held by a release server
// that accepts and then stalls, a notification from the page still goes out, through the
// workers and services the shell registers at start-up.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "fake_notification_server.hpp"
#include "lib/run.hpp"
#include "notifications/notification_service.hpp"
#include "page_bridge/permissions.hpp"
#include "platform/application.hpp"
#include "single_instance/private_bus.hpp"
#include "update/update_check.hpp"
#include "updater/config.hpp"
#include "updater/test_support.hpp"

namespace moravel {
namespace {

using namespace std::chrono_literals;

constexpr const char* manifest_path = "/desktop/latest.json";
// More checks than any pool of workers has, the general one included: were update work to
// share the notification workers, every one of them would be stalled.
constexpr std::size_t checks = 6;

// Counts the update checks that have ended (all of them fail here).
class CheckEnds final : public log::Sink {
 public:
  CheckEnds() { log::install(this, log::Level::Info); }
  ~CheckEnds() override { log::install(nullptr, log::Level::Off); }
  void write(const log::Record& record) noexcept override {
    if (std::string_view(record.message).starts_with("update check failed")) {
      std::lock_guard lock(mutex_);
      ++ended_;
      changed_.notify_all();
    }
  }
  std::size_t ended() const {
    std::lock_guard lock(mutex_);
    return ended_;
  }
  bool wait_for(std::size_t count, std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return ended_ >= count; });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t ended_ = 0;
};

std::size_t manifest_requests(const updater::test::ReleaseServer& server) {
  std::size_t count = 0;
  for (const auto& line : server.requests()) count += line.find(manifest_path) != std::string::npos;
  return count;
}

TEST(NotificationWorkers, AStalledReleaseServerDoesNotDelayANotification) {
  // GIO's proxy resolver reads the desktop's settings; the default store would connect to the
  // test's private bus with a connection that ends the process when that bus goes.
  updater::test::ScopedEnv settings("GSETTINGS_BACKEND", "memory");
  testing::PrivateBus bus;
  ASSERT_TRUE(bus.running()) << bus.failure();
  std::optional<updater::test::ReleaseServer> releases(std::in_place);
  // Much longer than the updater's low-speed abort, which is what ends these checks.
  releases->serve_stall(manifest_path, 600);
  CheckEnds check_ends;

  struct Delivery {
    std::mutex mutex;
    std::condition_variable arrived;
    std::optional<std::string> summary;
    std::size_t checks_ended_before = 0;
  } delivery;
  testing::FakeNotificationServer notification_server([&](const std::string& summary) {
    std::lock_guard lock(delivery.mutex);
    delivery.summary = summary;
    delivery.checks_ended_before = check_ends.ended();
    delivery.arrived.notify_all();
  });
  ASSERT_EQ(notification_server.failure(), "");

  platform::Application application(platform::LaunchInfo{}, "moravel-test");
  updater::UpdaterConfig config;
  config.endpoints = {releases->url(manifest_path)};
  config.pubkey = "UldRMTIz";
  config.extra_trusted_pem = releases->certificate_pem();
  application.add_service(std::make_shared<updater::UpdaterConfig>(config));
  register_workers(application);
  const platform::AppHandle app = application.handle();
  auto notifications = notifications::make_notification_service(app, "Moravel");

  for (std::size_t i = 0; i < checks; ++i) start_update_check(app, false);
  // Every update worker is waiting on the server before the page asks for its notification.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (manifest_requests(*releases) < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_GE(manifest_requests(*releases), 2u);

  const page_bridge::CommandCall call{
      "plugin:notification|notify", R"({"options":{"title":"Saved"}})", "main", "main", "https://localhost:8443", "k"};
  auto answer = notifications->notify(page_bridge::Invocation{call});
  ASSERT_TRUE(answer) << answer.error().message;
  {
    // Long enough for a stalled check to be aborted, so that a notification queued behind the
    // checks arrives too, and after a check has ended.
    std::unique_lock lock(delivery.mutex);
    delivery.arrived.wait_for(lock, 90s, [&] { return delivery.summary.has_value(); });
  }

  // The server goes away; the stalled checks fail at once and end before the test does.
  releases.reset();
  EXPECT_TRUE(check_ends.wait_for(checks, 60s)) << check_ends.ended() << " of " << checks << " checks ended";

  std::lock_guard lock(delivery.mutex);
  ASSERT_EQ(delivery.summary, "Saved");
  EXPECT_EQ(delivery.checks_ended_before, 0u) << "the notification waited for a stalled update check";
}

}  // namespace
}  // namespace moravel
