#pragma once
// The asynchronous task runtime: a small pool of worker threads for background work (update
// checks, notifications). Tasks are detached: nobody waits for them and they run to their end.
// Workers never touch GTK; they post to the GUI thread.
//
// A task that throws ends there: the worker catches whatever escapes it (std::bad_alloc
// included), hands its description to the escape handler and takes the next task.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

namespace moravel::platform {

class WorkerRuntime {
 public:
  using Task = std::function<void()>;
  // Any thread; must not throw. Without one, the description goes to standard error.
  using EscapeHandler = std::function<void(std::string_view what)>;
  // Runs `body` on a new thread of its own, or throws (std::system_error, as std::thread does)
  // when no thread can be had. Tests inject failures through it.
  using ThreadStarter = std::function<void(std::function<void()> body)>;

  explicit WorkerRuntime(std::size_t max_workers = 4, EscapeHandler on_escape = {}, ThreadStarter start_thread = {});
  ~WorkerRuntime();
  WorkerRuntime(const WorkerRuntime&) = delete;
  WorkerRuntime& operator=(const WorkerRuntime&) = delete;

  // Queues a task; a new worker starts when more tasks wait than idle workers can take, up to
  // the limit. Never throws. When no worker can be started and none is running, the task is
  // dropped and the failure reported to the escape handler: false then, and after stop().
  bool spawn(Task task) noexcept;

  // Drops the tasks not yet started, refuses new ones, and waits at most `limit` for the
  // running ones to return. True when every worker has ended in time. Called from a task of
  // this runtime, it waits for the others only.
  bool stop(std::chrono::milliseconds limit) noexcept;

 private:
  struct Pool;
  std::shared_ptr<Pool> pool_;
};

}  // namespace moravel::platform
