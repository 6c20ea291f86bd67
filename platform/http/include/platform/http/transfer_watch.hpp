#pragma once
// When a transfer is given up on: a connection (name lookup, proxy, TLS handshake included) that
// takes longer than the connect time-out, or, once connected, an average below the low-speed
// limit that lasts for the low-speed time, a wait for the server's first byte included. The
// total time is not limited, so a large download on a slow but steady line completes.
//
// Pure: the caller feeds it the events with their times and asks it at least once a second.
#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>

namespace moravel::platform::http {

struct TransferLimits {
  std::chrono::milliseconds connect_timeout{30000};
  std::chrono::milliseconds low_speed_time{30000};
  std::size_t low_speed_limit = 1024;  // bytes a second
};

class TransferWatch {
 public:
  using Clock = std::chrono::steady_clock;
  enum class Verdict { Going, ConnectTimedOut, TooSlow };

  TransferWatch(TransferLimits limits, Clock::time_point start);

  // A new connection is being made (the first, or one for a redirect to another server).
  void connecting(Clock::time_point now);
  // The connection is ready for the request; idempotent.
  void connected(Clock::time_point now);
  void received(std::size_t bytes) noexcept { total_ += bytes; }

  Verdict check(Clock::time_point now);
  // The latest time the next check() is due.
  [[nodiscard]] Clock::time_point next_check(Clock::time_point now) const;
  [[nodiscard]] const TransferLimits& limits() const noexcept { return limits_; }

 private:
  struct Sample {
    Clock::time_point at;
    std::size_t total;
  };

  TransferLimits limits_;
  bool connecting_ = true;
  Clock::time_point phase_start_;
  std::size_t total_ = 0;
  std::deque<Sample> samples_;  // the last few seconds, oldest first
  std::optional<Clock::time_point> slow_since_;
};

}  // namespace moravel::platform::http
