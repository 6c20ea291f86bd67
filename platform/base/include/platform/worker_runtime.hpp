#pragma once
// The asynchronous task runtime: a small pool of worker threads for background work (update
// checks, notifications). Tasks are detached: nobody waits for them and they run to their end.
// Workers never touch GTK; they post to the GUI thread.
//
// A task that throws ends there: the worker catches whatever escapes it (std::bad_alloc
// included), hands its description to the escape handler and takes the next task.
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

  explicit WorkerRuntime(std::size_t max_workers = 4, EscapeHandler on_escape = {});
  ~WorkerRuntime();
  WorkerRuntime(const WorkerRuntime&) = delete;
  WorkerRuntime& operator=(const WorkerRuntime&) = delete;

  // Queues a task; a new worker starts while all existing ones are busy, up to the limit.
  void spawn(Task task);

 private:
  struct Pool;
  std::shared_ptr<Pool> pool_;
};

}  // namespace moravel::platform
