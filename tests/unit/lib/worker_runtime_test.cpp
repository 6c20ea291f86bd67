#include "platform/worker_runtime.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(WorkerRuntime, ABlockedTaskDoesNotHoldUpTheNext) {
  moravel::platform::WorkerRuntime runtime(2);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> second_ran;
  runtime.spawn([released] { released.wait(); });  // waits like a task behind an open dialog
  runtime.spawn([&second_ran] { second_ran.set_value(); });
  EXPECT_EQ(second_ran.get_future().wait_for(2s), std::future_status::ready);
  release.set_value();
}

TEST(WorkerRuntime, ABusyWorkerOutlivesItsRuntimeSafely) {
  auto release = std::make_shared<std::promise<void>>();
  std::shared_future<void> released = release->get_future().share();
  std::promise<void> finished;
  {
    moravel::platform::WorkerRuntime runtime(1);
    runtime.spawn([released, &finished] {
      released.wait();
      finished.set_value();
    });
  }
  release->set_value();
  EXPECT_EQ(finished.get_future().wait_for(2s), std::future_status::ready);
}

TEST(WorkerRuntime, WhatEscapesATaskIsReportedAndTheWorkerGoesOn) {
  std::mutex mutex;
  std::vector<std::string> reported;
  moravel::platform::WorkerRuntime runtime(1, [&](std::string_view what) {
    std::lock_guard lock(mutex);
    reported.emplace_back(what);
  });
  std::promise<void> last_ran;
  runtime.spawn([] { throw std::bad_alloc(); });
  runtime.spawn([] { throw std::runtime_error("broken answer"); });
  runtime.spawn([] { throw 7; });
  runtime.spawn([&last_ran] { last_ran.set_value(); });
  ASSERT_EQ(last_ran.get_future().wait_for(2s), std::future_status::ready);
  std::lock_guard lock(mutex);
  EXPECT_EQ(reported, (std::vector<std::string>{"std::bad_alloc", "broken answer", "an unknown exception"}));
}

// Starts threads as the runtime would, except that the calls listed in `failing` (counted from
// 1) throw what std::thread throws when the system has no thread to give.
class FlakyThreads {
 public:
  explicit FlakyThreads(std::vector<int> failing) : failing_(std::move(failing)) {}

  moravel::platform::WorkerRuntime::ThreadStarter starter() {
    return [this](std::function<void()> body) {
      std::lock_guard lock(mutex_);
      ++calls_;
      for (int call : failing_) {
        if (call == calls_) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      }
      std::thread(std::move(body)).detach();
    };
  }
  int calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  std::mutex mutex_;
  std::vector<int> failing_;
  int calls_ = 0;
};

class Reports {
 public:
  moravel::platform::WorkerRuntime::EscapeHandler handler() {
    return [this](std::string_view what) {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(what);
    };
  }
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// The pool counts a worker only once its thread exists: a failed start neither throws into the
// caller (a GTK or D-Bus callback) nor leaves a phantom worker that would strand every later task.
TEST(WorkerRuntime, AThreadThatCannotBeStartedLeavesNoPhantomWorker) {
  FlakyThreads threads({1});
  Reports reports;
  moravel::platform::WorkerRuntime runtime(1, reports.handler(), threads.starter());
  auto captured = std::make_shared<int>(0);
  std::weak_ptr<int> watch = captured;
  bool accepted = true;
  EXPECT_NO_THROW(accepted = runtime.spawn([captured] {}));
  captured.reset();
  EXPECT_FALSE(accepted);
  EXPECT_TRUE(watch.expired()) << "the refused task was kept, stranded in the queue";
  EXPECT_EQ(reports.lines(),
            (std::vector<std::string>{"could not start a worker thread: " +
                                      std::make_error_code(std::errc::resource_unavailable_try_again).message()}));

  std::promise<void> ran;
  EXPECT_TRUE(runtime.spawn([&ran] { ran.set_value(); }));
  EXPECT_EQ(ran.get_future().wait_for(30s), std::future_status::ready) << "the pool still counts the failed worker";
  EXPECT_EQ(threads.calls(), 2);
}

// With a worker running, a task whose extra worker cannot be started waits for it instead.
TEST(WorkerRuntime, ATaskWhoseWorkerCannotStartWaitsForABusyOne) {
  FlakyThreads threads({2});
  Reports reports;
  moravel::platform::WorkerRuntime runtime(2, reports.handler(), threads.starter());
  std::promise<void> release;
  std::promise<void> first_started;
  std::promise<void> second_ran;
  ASSERT_TRUE(runtime.spawn([&first_started, released = release.get_future().share()] {
    first_started.set_value();
    released.wait();
  }));
  first_started.get_future().wait();
  EXPECT_TRUE(runtime.spawn([&second_ran] { second_ran.set_value(); }));
  EXPECT_EQ(reports.lines().size(), 1u);
  release.set_value();
  EXPECT_EQ(second_ran.get_future().wait_for(30s), std::future_status::ready);
}

// A worker that has just been given a task but not woken yet is still counted idle; a second
// spawn at that moment must start a worker of its own, or it waits behind the first task.
TEST(WorkerRuntime, TwoSpawnsInARowWithOneIdleWorkerBothRun) {
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE(round);
    moravel::platform::WorkerRuntime runtime(2);
    std::promise<void> warmed;
    runtime.spawn([&warmed] { warmed.set_value(); });
    warmed.get_future().wait();
    // Gives the one worker time to go back to waiting; without it the round merely proves less.
    std::this_thread::sleep_for(5ms);
    std::promise<void> release;
    std::promise<void> second_ran;
    runtime.spawn([released = release.get_future().share()] { released.wait(); });
    runtime.spawn([&second_ran] { second_ran.set_value(); });
    const bool ran = second_ran.get_future().wait_for(30s) == std::future_status::ready;
    release.set_value();
    ASSERT_TRUE(ran) << "the second task waited behind the blocked first";
  }
}

TEST(WorkerRuntime, StopDropsQueuedTasksAndWaitsForTheRunningOnes) {
  moravel::platform::WorkerRuntime runtime(1);
  std::promise<void> started;
  auto release = std::make_shared<std::promise<void>>();
  std::atomic<bool> finished{false};
  std::atomic<bool> queued_ran{false};
  runtime.spawn([&started, &finished, released = release->get_future().share()] {
    started.set_value();
    released.wait();
    finished = true;
  });
  runtime.spawn([&queued_ran] { queued_ran = true; });
  started.get_future().wait();
  // Still running: the wait is bounded and says so.
  EXPECT_FALSE(runtime.stop(50ms));
  std::thread releaser([release] { release->set_value(); });
  EXPECT_TRUE(runtime.stop(30s));
  releaser.join();
  EXPECT_TRUE(finished);
  EXPECT_FALSE(queued_ran);
  EXPECT_FALSE(runtime.spawn([] {}));
}

}  // namespace
