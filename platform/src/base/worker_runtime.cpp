#include "platform/worker_runtime.hpp"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace moravel::platform {

// Shared with the workers, so that a worker still busy with a long task (one that waits for a
// user's answer, say) never outlives the state it returns to.
struct WorkerRuntime::Pool {
  Pool(std::size_t limit, EscapeHandler handler) : max_workers(limit), on_escape(std::move(handler)) {}

  void run(Task& task) const noexcept {
    try {
      task();
    } catch (const std::exception& error) {
      escaped(error.what());
    } catch (...) {
      escaped("an unknown exception");
    }
  }

  void escaped(std::string_view what) const noexcept {
    if (on_escape) {
      on_escape(what);
    } else {
      std::fprintf(stderr, "a background task failed: %.*s\n", static_cast<int>(what.size()), what.data());
    }
  }

  static void work(const std::shared_ptr<Pool>& pool) {
    std::unique_lock lock(pool->mutex);
    while (true) {
      ++pool->idle;
      pool->queued.wait(lock, [&pool] { return pool->stopping || !pool->tasks.empty(); });
      --pool->idle;
      // Tasks already queued still run: they are detached, not cancelled.
      if (pool->tasks.empty()) return;
      Task task = std::move(pool->tasks.front());
      pool->tasks.pop_front();
      lock.unlock();
      pool->run(task);
      task = nullptr;  // its captures go before the lock is taken again
      lock.lock();
    }
  }

  const std::size_t max_workers;
  const EscapeHandler on_escape;
  std::mutex mutex;
  std::condition_variable queued;
  std::deque<Task> tasks;
  std::size_t workers = 0;
  std::size_t idle = 0;
  bool stopping = false;
};

WorkerRuntime::WorkerRuntime(std::size_t max_workers, EscapeHandler on_escape)
    : pool_(std::make_shared<Pool>(max_workers, std::move(on_escape))) {}

WorkerRuntime::~WorkerRuntime() {
  {
    std::lock_guard lock(pool_->mutex);
    pool_->stopping = true;
  }
  pool_->queued.notify_all();
}

void WorkerRuntime::spawn(Task task) {
  {
    std::lock_guard lock(pool_->mutex);
    pool_->tasks.push_back(std::move(task));
    if (pool_->idle == 0 && pool_->workers < pool_->max_workers) {
      ++pool_->workers;
      std::thread([pool = pool_] { Pool::work(pool); }).detach();
    }
  }
  pool_->queued.notify_one();
}

}  // namespace moravel::platform
