#include "platform/worker_runtime.hpp"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace moravel::platform {
namespace {

void start_detached(std::function<void()> body) { std::thread(std::move(body)).detach(); }

}  // namespace

// Shared with the workers, so that a worker still busy with a long task (one that waits for a
// user's answer, say) never outlives the state it returns to.
struct WorkerRuntime::Pool {
  Pool(std::size_t limit, EscapeHandler handler, ThreadStarter starter)
      : max_workers(limit), on_escape(std::move(handler)),
        start_thread(starter ? std::move(starter) : ThreadStarter(start_detached)) {}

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

  // Which pool the calling thread works for, so that stop() from a task does not wait for itself.
  static inline thread_local const Pool* current = nullptr;

  static void work(const std::shared_ptr<Pool>& pool) {
    current = pool.get();
    std::unique_lock lock(pool->mutex);
    while (true) {
      ++pool->idle;
      pool->queued.wait(lock, [&pool] { return pool->stopping || !pool->tasks.empty(); });
      --pool->idle;
      // Tasks already queued when the runtime goes away still run: they are detached, not
      // cancelled. stop() empties the queue first.
      if (pool->tasks.empty()) break;
      Task task = std::move(pool->tasks.front());
      pool->tasks.pop_front();
      lock.unlock();
      pool->run(task);
      task = nullptr;  // its captures go before the lock is taken again
      lock.lock();
    }
    --pool->workers;
    pool->ended.notify_all();
  }

  // Called with the mutex held. A worker is counted only once its thread exists, so a failed
  // start leaves the count as it was.
  std::optional<std::string> start_worker(const std::shared_ptr<Pool>& self) noexcept {
    try {
      start_thread([self] { work(self); });
      ++workers;
      return std::nullopt;
    } catch (const std::exception& error) {
      return std::string("could not start a worker thread: ") + error.what();
    } catch (...) {
      return std::string("could not start a worker thread");
    }
  }

  const std::size_t max_workers;
  const EscapeHandler on_escape;
  const ThreadStarter start_thread;
  std::mutex mutex;
  std::condition_variable queued;
  std::condition_variable ended;
  std::deque<Task> tasks;
  std::size_t workers = 0;  // threads that exist and have not ended
  std::size_t idle = 0;     // workers waiting for a task
  bool stopping = false;
};

WorkerRuntime::WorkerRuntime(std::size_t max_workers, EscapeHandler on_escape, ThreadStarter start_thread)
    : pool_(std::make_shared<Pool>(max_workers, std::move(on_escape), std::move(start_thread))) {}

WorkerRuntime::~WorkerRuntime() {
  {
    std::lock_guard lock(pool_->mutex);
    pool_->stopping = true;
  }
  pool_->queued.notify_all();
}

bool WorkerRuntime::spawn(Task task) noexcept {
  std::deque<Task> stranded;  // destroyed after the lock is released: captures may be large
  std::optional<std::string> failure;
  bool accepted = false;
  {
    std::lock_guard lock(pool_->mutex);
    if (pool_->stopping) return false;
    bool queued = false;
    try {
      pool_->tasks.push_back(std::move(task));
      queued = true;
    } catch (...) {
      failure = "could not queue a background task: out of memory";
    }
    // An idle worker that has been notified but has not woken yet still counts as idle, so the
    // test is against the tasks waiting, not against the idle count alone: two spawns in a row
    // with one idle worker start a second one.
    if (queued && pool_->tasks.size() > pool_->idle && pool_->workers < pool_->max_workers) {
      failure = pool_->start_worker(pool_);
    }
    // Without a worker nothing would ever take the queue: give it up rather than strand it.
    if (pool_->workers == 0) stranded.swap(pool_->tasks);
    accepted = queued && pool_->workers > 0;
  }
  if (accepted) pool_->queued.notify_one();
  if (failure) pool_->escaped(*failure);
  return accepted;
}

bool WorkerRuntime::stop(std::chrono::milliseconds limit) noexcept {
  std::deque<Task> dropped;
  bool ended = false;
  {
    std::unique_lock lock(pool_->mutex);
    pool_->stopping = true;
    dropped.swap(pool_->tasks);
    pool_->queued.notify_all();
    const std::size_t self = Pool::current == pool_.get() ? 1 : 0;
    ended = pool_->ended.wait_for(lock, limit, [this, self] { return pool_->workers <= self; });
  }
  return ended;
}

}  // namespace moravel::platform
