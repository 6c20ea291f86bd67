#pragma once
// When the page cannot be shown: how long to wait before the next automatic retry, and whether
// a web content process that ended should be restarted or explained.
#include <chrono>
#include <optional>

namespace moravel {

// What a main-frame load that failed before any answer leaves on screen. An outside page the
// main frame was sent to (a script's change of location to a site that does not answer, a
// redirect to one) never replaces the app: it stays as it was, for the page to go on. The app's
// own load failing, or any failure while no app page is on screen (the first load, the offline
// page's retry), brings up the offline page.
enum class AfterLoadFailure { ShowOfflinePage, KeepPage };
AfterLoadFailure after_load_failure(bool failed_in_app, bool app_page_shown);

class RecoveryPolicy {
 public:
  using Clock = std::chrono::steady_clock;
  enum class AfterContentEnd { Reload, ShowRecoveryPage };

  // Retry delays grow 2, 4, 8, ... seconds up to a minute; a successful load starts again.
  std::chrono::seconds next_retry_delay();
  void page_loaded() { failed_retries_ = 0; }

  // The first end is answered by a reload; a second within a minute by the recovery page, so
  // that a page that keeps killing its process does not loop.
  AfterContentEnd content_process_ended(Clock::time_point now);

 private:
  int failed_retries_ = 0;
  std::optional<Clock::time_point> last_content_end_;
};

}  // namespace moravel
