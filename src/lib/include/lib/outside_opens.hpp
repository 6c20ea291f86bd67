#pragma once
// The one way from the page to the desktop's default handler: the main window's navigations
// and responses and the bridge's open_url all pass the same OutsideOpenLimiter here, so that no
// path opens more than the others allow. GUI thread only.
#include <string>
#include <string_view>

#include "lib/outside_open_limiter.hpp"
#include "platform/application.hpp"
#include "platform/result.hpp"

namespace moravel {

class OutsideOpens {
 public:
  explicit OutsideOpens(platform::AppHandle app, OutsideOpenLimiter limiter = OutsideOpenLimiter());

  // The burst state that the navigation rule asks.
  OutsideOpenLimiter& limiter() noexcept { return limiter_; }

  // Hands `url` to the desktop's default handler; the limiter has already let it through.
  // Failures are logged and returned.
  Result<void> hand_over(const std::string& url, std::string_view scheme);

  // Asks the limiter, then hands `url` over: the bridge's open_url. A refusal is an error.
  Result<void> open(const std::string& url, OpenCause cause);

 private:
  platform::AppHandle app_;
  OutsideOpenLimiter limiter_;
};

// The line for the first refusal of a burst of opens.
void log_refused_burst(OpenCause cause);

// What a page is answered when the limiter refuses its open.
inline constexpr std::string_view too_many_opens_text = "too many outside links at once";

}  // namespace moravel
