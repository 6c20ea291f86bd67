#include "platform/worker_runtime.hpp"

namespace moravel::platform {

WorkerRuntime::~WorkerRuntime() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  queued_.notify_all();
  // A task may block for as long as a user takes to answer a dialog; never wait for it here.
  for (auto& worker : workers_) worker.detach();
}

void WorkerRuntime::spawn(Task task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    if (idle_ == 0 && workers_.size() < max_workers_) workers_.emplace_back([this] { work(); });
  }
  queued_.notify_one();
}

void WorkerRuntime::work() {
  std::unique_lock lock(mutex_);
  while (true) {
    ++idle_;
    queued_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
    --idle_;
    if (stopping_) return;
    Task task = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    task();
    lock.lock();
  }
}

}  // namespace moravel::platform
