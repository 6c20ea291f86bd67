/*
 * Holds the pure decisions behind page recovery: whether a load failure keeps the current page,
 * how long to wait before each retry, and whether a content-process end reloads.
 */
#include "lib/recovery_policy.hpp"

#include <algorithm>

namespace moravel {

AfterLoadFailure after_load_failure(bool failed_in_app, bool app_page_shown) {
  return !failed_in_app && app_page_shown ? AfterLoadFailure::KeepPage : AfterLoadFailure::ShowOfflinePage;
}

std::chrono::seconds RecoveryPolicy::next_retry_delay() {
  const int exponent = std::min(failed_retries_, 5);
  ++failed_retries_;
  // Successive calls give 2, 4, 8, 16 and 32 s, then 64 capped to 60 for every later call, since
  // the exponent stops at 5.
  return std::min(std::chrono::seconds(2 << exponent), std::chrono::seconds(60));
}

RecoveryPolicy::AfterContentEnd RecoveryPolicy::content_process_ended(Clock::time_point now) {
  // The first end has no earlier time, so it always reloads.
  const bool recent = last_content_end_ && now - *last_content_end_ < std::chrono::minutes(1);
  last_content_end_ = now;
  return recent ? AfterContentEnd::ShowRecoveryPage : AfterContentEnd::Reload;
}

}  // namespace moravel
