/*
 * Counts outside opens in bursts using only timestamps. Every attempt moves the burst's last time,
 * a user's attempt also moves the user's own last time, and a flag kept per burst makes only its
 * first refusal worth logging.
 */
#include "lib/outside_open_limiter.hpp"

#include <utility>

namespace moravel {
namespace {

bool quiet_since(const std::optional<OutsideOpenLimiter::Clock::time_point>& last,
                 OutsideOpenLimiter::Clock::time_point now, OutsideOpenLimiter::Clock::duration quiet) {
  return !last || now - *last >= quiet;
}

}  // namespace

OutsideOpenLimiter::OutsideOpenLimiter(std::function<Clock::time_point()> now, Clock::duration quiet)
    : now_(std::move(now)), quiet_(quiet) {}

OutsideOpenLimiter::Verdict OutsideOpenLimiter::open(OpenCause cause) {
  const Clock::time_point now = now_();
  const bool new_burst = quiet_since(last_attempt_, now, quiet_);
  if (new_burst) refused_in_burst_ = false;
  last_attempt_ = now;
  bool allowed = new_burst;
  if (cause == OpenCause::User) {
    // A user's open ignores the page's burst. With a 1 s quiet, user opens at 0 s and 0.4 s are
    // allowed and then refused, and one at 1.5 s is allowed again.
    allowed = quiet_since(last_user_attempt_, now, quiet_);
    last_user_attempt_ = now;
  }
  if (allowed) return {true, false};
  // exchange returns the old flag, so first_refusal is true only once per burst.
  return {false, !std::exchange(refused_in_burst_, true)};
}

}  // namespace moravel
