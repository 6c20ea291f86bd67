#include "platform/worker_runtime.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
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

}  // namespace
