#include "platform/http/transfer_watch.hpp"

#include <algorithm>

namespace moravel::platform::http {
namespace {

using namespace std::chrono_literals;

// The speed is the average over this much of the recent past, so that one late packet does not
// count as a stall and one burst does not hide one.
constexpr auto speed_window = 5s;
constexpr auto check_interval = 1s;

}  // namespace

TransferWatch::TransferWatch(TransferLimits limits, Clock::time_point start) : limits_(limits), phase_start_(start) {}

void TransferWatch::connecting(Clock::time_point now) {
  connecting_ = true;
  phase_start_ = now;
  slow_since_.reset();
  samples_.clear();
}

void TransferWatch::connected(Clock::time_point now) {
  if (!connecting_) return;
  connecting_ = false;
  phase_start_ = now;
  slow_since_.reset();
  samples_.assign(1, Sample{now, total_});
}

TransferWatch::Verdict TransferWatch::check(Clock::time_point now) {
  if (connecting_) return now - phase_start_ >= limits_.connect_timeout ? Verdict::ConnectTimedOut : Verdict::Going;

  samples_.push_back(Sample{now, total_});
  while (samples_.size() > 2 && now - samples_[1].at >= speed_window) samples_.pop_front();
  const Sample& oldest = samples_.front();
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - oldest.at);
  if (elapsed <= 0ms) return Verdict::Going;
  // bytes / seconds < limit, in integers: bytes * 1000 < limit * milliseconds.
  const bool slow =
      (total_ - oldest.total) * 1000 < limits_.low_speed_limit * static_cast<std::size_t>(elapsed.count());
  if (!slow) {
    slow_since_.reset();
    return Verdict::Going;
  }
  // Slow from the first sample that showed it; a stall before any byte counts from the connection.
  if (!slow_since_) slow_since_ = oldest.at == phase_start_ ? phase_start_ : now;
  return now - *slow_since_ >= limits_.low_speed_time ? Verdict::TooSlow : Verdict::Going;
}

TransferWatch::Clock::time_point TransferWatch::next_check(Clock::time_point now) const {
  Clock::time_point next = now + check_interval;
  if (connecting_) next = std::min(next, phase_start_ + limits_.connect_timeout);
  if (slow_since_) next = std::min(next, std::max(now, *slow_since_ + limits_.low_speed_time));
  return next;
}

}  // namespace moravel::platform::http
