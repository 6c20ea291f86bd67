#pragma once
// The asynchronous task runtime: a small pool of worker threads for background work (update
// checks, notifications). Tasks are detached: nobody waits for them and they run to their end.
// Workers never touch GTK; they post to the GUI thread.
#include <cstddef>
#include <functional>
#include <memory>

namespace moravel::platform {

class WorkerRuntime {
 public:
  using Task = std::function<void()>;

  explicit WorkerRuntime(std::size_t max_workers = 4);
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
