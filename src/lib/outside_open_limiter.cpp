#include "lib/outside_open_limiter.hpp"

#include <utility>

namespace moravel {

OutsideOpenLimiter::OutsideOpenLimiter(std::function<Clock::time_point()> now, Clock::duration quiet)
    : now_(std::move(now)), quiet_(quiet) {}

OutsideOpenLimiter::Verdict OutsideOpenLimiter::scripted_open() {
  const Clock::time_point now = now_();
  // Measured from the last attempt, refused ones included: a steady stream never goes quiet
  // and so never opens a second time.
  const bool new_burst = !last_attempt_ || now - *last_attempt_ >= quiet_;
  last_attempt_ = now;
  if (new_burst) {
    refused_in_burst_ = false;
    return {true, false};
  }
  const bool first = !std::exchange(refused_in_burst_, true);
  return {false, first};
}

}  // namespace moravel
