#pragma once
// Turns at something only one may use at a time (the save dialog): one holder, a bounded line of
// waiters served first come, first served. Plain bookkeeping, no locking: its owner keeps it on
// one thread.
#include <cstddef>
#include <deque>
#include <optional>
#include <utility>

namespace moravel::platform {

enum class Turn {
  Now,      // nobody held it: the arrival holds it now
  Later,    // in line; next() hands it over in order of arrival
  Refused,  // the line was full: the arrival is turned away and never served
};

template <typename T>
class TurnQueue {
 public:
  explicit TurnQueue(std::size_t max_waiting) : max_waiting_(max_waiting) {}

  Turn arrive(T who) {
    if (!held_) {
      held_ = true;
      return Turn::Now;
    }
    if (line_.size() >= max_waiting_) return Turn::Refused;
    line_.push_back(std::move(who));
    return Turn::Later;
  }

  // The holder is done. Returns the next holder, taken from the line, or nothing when the line
  // is empty and the turn is free again.
  std::optional<T> next() {
    if (line_.empty()) {
      held_ = false;
      return std::nullopt;
    }
    T who = std::move(line_.front());
    line_.pop_front();
    return who;
  }

  [[nodiscard]] bool held() const noexcept { return held_; }
  [[nodiscard]] std::size_t waiting() const noexcept { return line_.size(); }

 private:
  std::size_t max_waiting_;
  bool held_ = false;
  std::deque<T> line_;
};

}  // namespace moravel::platform
