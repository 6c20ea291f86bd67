#pragma once
// Outside opens that no user action caused come in bursts when a page misbehaves: twenty
// scripted navigations in a second would be twenty browser tabs. A burst is a run of scripted
// outside opens less than `quiet` apart; its first one opens, the rest are refused, and only
// the first refusal of a burst is worth a log line. The clock is injected so that tests decide
// what time it is.
#include <chrono>
#include <functional>
#include <optional>

namespace moravel {

class OutsideOpenLimiter {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration default_quiet = std::chrono::seconds(1);

  explicit OutsideOpenLimiter(std::function<Clock::time_point()> now = Clock::now,
                              Clock::duration quiet = default_quiet);

  struct Verdict {
    bool allowed = false;
    bool first_refusal = false;  // refused, and the first refusal of this burst
  };
  // One scripted outside open, asked about now.
  Verdict scripted_open();

 private:
  std::function<Clock::time_point()> now_;
  Clock::duration quiet_;
  std::optional<Clock::time_point> last_attempt_;
  bool refused_in_burst_ = false;
};

}  // namespace moravel
