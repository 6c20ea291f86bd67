/*
 * Tests FlushCoordinator, which sends the page a "moravel:quit" or "moravel:reload" event through
 * a dispatch callback. It then runs a continuation once the matching acknowledgement arrives or a
 * 300ms timeout passes. The fixture records events and runs under one mutex and signals a
 * condition variable, so a test can wait for a run that happens on another thread. Captured log
 * lines show which outcome was reported. The cases cover the timeout, repeated and concurrent
 * requests, a quit overriding a reload, and acknowledgements of the wrong kind.
 */
#include "flush/flush_coordinator.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <future>
#include <thread>
#include <vector>

#include "support/captured_log.hpp"

namespace {

using namespace std::chrono_literals;
using moravel::FlushCoordinator;
using moravel::FlushKind;

// Records page events and continuation runs of one coordinator.
class FlushTest : public ::testing::Test {
 protected:
  // The 300ms timeout is what the timing checks and the expected log text depend on.
  FlushCoordinator flush_{300ms};
  moravel::testing::CapturedLog log_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> events_;
  std::vector<std::string> ran_;

  // Each call returns a new recorder, but all of them append to the same events_, so a test sees
  // every dispatch in order.
  FlushCoordinator::Dispatch dispatch() {
    return [this](std::string_view event) {
      std::lock_guard lock(mutex_);
      events_.emplace_back(event);
    };
  }
  FlushCoordinator::Continuation then(std::string name) {
    // Notified under the lock: the test may end (and destroy changed_) as soon as it sees the
    // run, and the waiter thread must be done with changed_ by then.
    return [this, name] {
      std::lock_guard lock(mutex_);
      ran_.push_back(name);
      changed_.notify_all();
    };
  }
  // Returns false if fewer than count runs arrive within the limit, so a test fails instead of
  // hanging; the predicate also counts runs that happened before the wait began.
  bool wait_for_runs(std::size_t count, std::chrono::milliseconds limit = 2s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return ran_.size() >= count; });
  }
  std::vector<std::string> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<std::string> ran() {
    std::lock_guard lock(mutex_);
    return ran_;
  }
  bool logged(const std::string& line) {
    auto lines = log_.lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
};

TEST_F(FlushTest, AcknowledgedQuitProceedsWithoutWaitingOutTheTimeout) {
  const auto start = std::chrono::steady_clock::now();
  flush_.request_quit(dispatch(), then("exit"));
  flush_.acknowledge(FlushKind::Quit);
  ASSERT_TRUE(wait_for_runs(1));
  // Well under the 300ms timeout, so the run must have been released by the acknowledgement.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 200ms);
  EXPECT_EQ(events(), std::vector<std::string>{"moravel:quit"});
  EXPECT_TRUE(logged("INFO moravel_lib::flush Quit: the page flushed its drafts"));
}

TEST_F(FlushTest, SilentPageTimesOutThenProceeds) {
  const auto start = std::chrono::steady_clock::now();
  flush_.request_quit(dispatch(), then("exit"));
  ASSERT_TRUE(wait_for_runs(1));
  // With nothing acknowledged, the run cannot come before the timeout.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
  EXPECT_TRUE(logged("WARN moravel_lib::flush Quit: no flush acknowledgment after 300ms, proceeding anyway"));
  // The slot is empty again: a late acknowledgement is only logged.
  flush_.acknowledge(FlushKind::Quit);
  EXPECT_TRUE(logged("WARN moravel_lib::flush ignored a Quit acknowledgment: no Quit is pending"));
  EXPECT_EQ(ran(), std::vector<std::string>{"exit"});
}

TEST_F(FlushTest, RepeatedQuitsMakeOneFlushEvenFromManyThreads) {
  std::promise<void> go;
  std::shared_future<void> start = go.get_future().share();
  std::vector<std::thread> callers;
  for (int i = 0; i < 8; ++i) {
    // Every thread waits on the shared future so the eight requests race as closely as possible;
    // exactly one event and one run may come of them.
    callers.emplace_back([&, start] {
      start.wait();
      flush_.request_quit(dispatch(), then("exit"));
    });
  }
  go.set_value();
  for (auto& caller : callers) caller.join();
  flush_.acknowledge(FlushKind::Quit);
  ASSERT_TRUE(wait_for_runs(1));
  std::this_thread::sleep_for(400ms);  // past the timeout: no second waiter may wake
  EXPECT_EQ(events(), std::vector<std::string>{"moravel:quit"});
  EXPECT_EQ(ran(), std::vector<std::string>{"exit"});
}

TEST_F(FlushTest, QuitSupersedesAPendingReload) {
  flush_.request_reload(dispatch(), then("reload"));
  flush_.request_quit(dispatch(), then("exit"));
  flush_.acknowledge(FlushKind::Quit);
  ASSERT_TRUE(wait_for_runs(1));
  std::this_thread::sleep_for(400ms);
  EXPECT_EQ(events(), (std::vector<std::string>{"moravel:reload", "moravel:quit"}));
  // The reload's continuation never runs: the quit replaced it, and the sleep past the timeout
  // shows that no late reload run follows.
  EXPECT_EQ(ran(), std::vector<std::string>{"exit"});
  EXPECT_TRUE(logged("INFO moravel_lib::flush Reload superseded by a quit"));
}

TEST_F(FlushTest, ReloadIsIgnoredWhileAnythingIsPending) {
  flush_.request_reload(dispatch(), then("reload"));
  // A second reload while the first is pending is dropped, not queued; this logs the first of the
  // two "Reload ignored" lines.
  flush_.request_reload(dispatch(), then("reload again"));
  flush_.acknowledge(FlushKind::Reload);
  ASSERT_TRUE(wait_for_runs(1));
  flush_.request_quit(dispatch(), then("exit"));
  // A reload behind a pending quit is dropped as well, which logs the second such line.
  flush_.request_reload(dispatch(), then("reload after quit"));
  flush_.acknowledge(FlushKind::Quit);
  ASSERT_TRUE(wait_for_runs(2));
  EXPECT_EQ(events(), (std::vector<std::string>{"moravel:reload", "moravel:quit"}));
  EXPECT_EQ(ran(), (std::vector<std::string>{"reload", "exit"}));
  auto lines = log_.lines();
  EXPECT_EQ(
      std::count(lines.begin(), lines.end(), "INFO moravel_lib::flush Reload ignored: a flush is already pending"), 2);
}

TEST_F(FlushTest, WrongKindAcknowledgementIsLoggedAndIgnored) {
  flush_.acknowledge(FlushKind::Reload);
  EXPECT_TRUE(logged("WARN moravel_lib::flush ignored a Reload acknowledgment: no Reload is pending"));
  flush_.request_quit(dispatch(), then("exit"));
  // A mismatched acknowledgement leaves the quit pending, so nothing runs until the matching Quit
  // releases it.
  flush_.acknowledge(FlushKind::Reload);
  EXPECT_TRUE(ran().empty());
  flush_.acknowledge(FlushKind::Quit);
  ASSERT_TRUE(wait_for_runs(1));
}

}  // namespace
