#include "platform/worker_runtime.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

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

}  // namespace
