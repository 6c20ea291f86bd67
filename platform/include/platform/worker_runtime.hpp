#pragma once
// The asynchronous task runtime: a small pool of worker threads for background work (update
// checks, notifications). Tasks are detached: nobody waits for them and they run to their end.
// Workers never touch GTK; they post to the GUI thread.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace moravel::platform {

class WorkerRuntime {
 public:
  using Task = std::function<void()>;

  explicit WorkerRuntime(std::size_t max_workers = 4) : max_workers_(max_workers) {}
  ~WorkerRuntime();
  WorkerRuntime(const WorkerRuntime&) = delete;
  WorkerRuntime& operator=(const WorkerRuntime&) = delete;

  // Queues a task; a new worker starts while all existing ones are busy, up to the limit.
  void spawn(Task task);

 private:
  void work();

  const std::size_t max_workers_;
  std::mutex mutex_;
  std::condition_variable queued_;
  std::deque<Task> tasks_;
  std::vector<std::thread> workers_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace moravel::platform
