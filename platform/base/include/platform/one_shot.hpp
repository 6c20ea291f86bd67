#pragma once
// A one-shot channel carrying one empty message. Sending never blocks; dropping the sender
// without sending closes the channel, which the receiver sees as its own outcome.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace moravel {

class OneShotState {
 public:
  enum class Outcome { Received, Closed, TimedOut };

  void send() {
    {
      std::lock_guard lock(mutex_);
      sent_ = true;
    }
    changed_.notify_all();
  }
  void close() {
    {
      std::lock_guard lock(mutex_);
      sender_alive_ = false;
    }
    changed_.notify_all();
  }
  // Waits until the deadline on the steady clock; with no deadline, waits without a limit.
  Outcome wait(std::optional<std::chrono::steady_clock::time_point> deadline) {
    std::unique_lock lock(mutex_);
    auto settled = [this] { return sent_ || !sender_alive_; };
    if (deadline) {
      if (!changed_.wait_until(lock, *deadline, settled)) return Outcome::TimedOut;
    } else {
      changed_.wait(lock, settled);
    }
    return sent_ ? Outcome::Received : Outcome::Closed;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool sent_ = false;
  bool sender_alive_ = true;
};

class OneShotSender {
 public:
  explicit OneShotSender(std::shared_ptr<OneShotState> state) : state_(std::move(state)) {}
  OneShotSender(OneShotSender&&) noexcept = default;
  OneShotSender& operator=(OneShotSender&& other) noexcept {
    if (this != &other) {
      drop();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  OneShotSender(const OneShotSender&) = delete;
  OneShotSender& operator=(const OneShotSender&) = delete;
  ~OneShotSender() { drop(); }

  // Sends the message and gives up the sending end.
  void send() && {
    if (auto state = std::exchange(state_, nullptr)) state->send();
  }

 private:
  void drop() {
    if (auto state = std::exchange(state_, nullptr)) state->close();
  }
  std::shared_ptr<OneShotState> state_;
};

class OneShotReceiver {
 public:
  using Outcome = OneShotState::Outcome;
  explicit OneShotReceiver(std::shared_ptr<OneShotState> state) : state_(std::move(state)) {}
  Outcome wait(std::optional<std::chrono::steady_clock::time_point> deadline) { return state_->wait(deadline); }

 private:
  std::shared_ptr<OneShotState> state_;
};

inline std::pair<OneShotSender, OneShotReceiver> make_one_shot() {
  auto state = std::make_shared<OneShotState>();
  return {OneShotSender(state), OneShotReceiver(state)};
}

}  // namespace moravel
