/*
 * Holds the limiter that every outside open shares, and the two ways to the desktop: hand_over for
 * callers that have already asked the limiter, and open, which asks it first. The Opener service
 * is looked up on each call.
 */
#include "lib/outside_opens.hpp"

#include <utility>

#include "logging/log.hpp"
#include "platform/opener.hpp"
#include "platform/url.hpp"

namespace moravel {

OutsideOpens::OutsideOpens(platform::AppHandle app, OutsideOpenLimiter limiter)
    : app_(std::move(app)), limiter_(std::move(limiter)) {}

Result<void> OutsideOpens::hand_over(const std::string& url, std::string_view scheme) {
  // Only the scheme is logged: the rest of a URL may carry private text.
  log::info(log::target::lib, "opening a {} link externally", scheme);
  auto opener = app_.service<platform::Opener>();
  // Without an Opener nothing is logged here; the caller only gets the error.
  if (!opener) return fail("no URL opener is available");
  auto opened = opener->open_url(url);
  if (!opened) log::error(log::target::lib, "could not open a link in the system browser: {}", opened.error().message);
  return opened;
}

Result<void> OutsideOpens::open(const std::string& url, OpenCause cause) {
  const auto verdict = limiter_.open(cause);
  if (!verdict.allowed) {
    if (verdict.first_refusal) log_refused_burst(cause);
    // The page gets the fixed refusal text, while the log gets at most one line per burst.
    return fail(std::string(too_many_opens_text));
  }
  const auto parsed = platform::Url::parse(url);
  // A URL that cannot be parsed is still handed over; only its log line names the scheme
  // "unknown".
  return hand_over(url, parsed ? std::string_view(parsed->scheme) : std::string_view("unknown"));
}

void log_refused_burst(OpenCause cause) {
  if (cause == OpenCause::User) {
    log::warn(log::target::lib, "refused outside links that the page opened on one user action: one at a time");
  } else {
    log::warn(log::target::lib, "refused outside links that the page opened without a user action: too many at once");
  }
}

}  // namespace moravel
