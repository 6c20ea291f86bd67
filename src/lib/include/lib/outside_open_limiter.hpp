#pragma once
// One limit for everything the page sends to the desktop's default handler: its navigations to
// outside targets, the bridge's open_url and the outside pages the main frame was refused.
//
// WebKit marks every navigation started during a click, or about a second after it, as the
// user's: one click whose handlers start a dozen opens would be a dozen browser tabs. And a page
// that opens links on its own does so in bursts when it misbehaves. So opens are counted in
// bursts, runs of attempts less than `quiet` apart, refused attempts included, so that a steady
// stream never goes quiet:
//  - an open a user action caused goes through when no other open a user action caused was
//    attempted within `quiet` before it: one click means one open;
//  - an open that no user caused goes through only as the first attempt of a burst of any
//    opens; the rest of its burst is refused;
//  - a user's open is never held back by the page's own burst.
// Only the first refusal of a burst is worth a log line. The clock is injected so that tests
// decide what time it is.
#include <chrono>
#include <functional>
#include <optional>

namespace moravel {

// Who caused an open: a user action (WebKit's gesture flag, the document's user activation) or
// the page's script alone.
enum class OpenCause { User, Script };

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
  // One outside open, asked about now.
  Verdict open(OpenCause cause);

 private:
  std::function<Clock::time_point()> now_;
  Clock::duration quiet_;
  std::optional<Clock::time_point> last_attempt_;       // of any cause
  std::optional<Clock::time_point> last_user_attempt_;  // of a user action's opens
  bool refused_in_burst_ = false;
};

}  // namespace moravel
