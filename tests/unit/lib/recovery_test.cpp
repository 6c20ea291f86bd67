#include <gtest/gtest.h>

#include "lib/local_pages.hpp"
#include "lib/recovery_policy.hpp"

namespace {

using namespace std::chrono_literals;
using moravel::RecoveryPolicy;

TEST(RecoveryPolicy, RetryDelaysGrowToAMinuteAndRestartAfterALoad) {
  RecoveryPolicy policy;
  std::vector<long> delays;
  for (int i = 0; i < 8; ++i) delays.push_back(policy.next_retry_delay().count());
  EXPECT_EQ(delays, (std::vector<long>{2, 4, 8, 16, 32, 60, 60, 60}));
  policy.page_loaded();
  EXPECT_EQ(policy.next_retry_delay(), 2s);
}

TEST(RecoveryPolicy, ASecondContentEndWithinAMinuteShowsTheRecoveryPage) {
  RecoveryPolicy policy;
  const auto start = RecoveryPolicy::Clock::now();
  EXPECT_EQ(policy.content_process_ended(start), RecoveryPolicy::AfterContentEnd::Reload);
  EXPECT_EQ(policy.content_process_ended(start + 59s), RecoveryPolicy::AfterContentEnd::ShowRecoveryPage);
  EXPECT_EQ(policy.content_process_ended(start + 59s + 61s), RecoveryPolicy::AfterContentEnd::Reload);
}

TEST(RecoveryPolicy, AnOutsidePageThatFailsLeavesTheAppOnScreen) {
  using moravel::AfterLoadFailure;
  struct Case {
    bool failed_in_app;
    bool app_page_shown;
    AfterLoadFailure after;
  } cases[] = {
      // A script sent the main frame to a site that does not answer: the app stays as it was.
      {false, true, AfterLoadFailure::KeepPage},
      // The app itself cannot be reached.
      {true, true, AfterLoadFailure::ShowOfflinePage},
      {true, false, AfterLoadFailure::ShowOfflinePage},
      // Nothing of the app is on screen (the first load or a retry redirected away): there is
      // no page to keep.
      {false, false, AfterLoadFailure::ShowOfflinePage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "in app " << c.failed_in_app << ", app shown " << c.app_page_shown);
    EXPECT_EQ(moravel::after_load_failure(c.failed_in_app, c.app_page_shown), c.after);
  }
}

TEST(LocalPages, EverythingShownIsEscaped) {
  const std::string html = moravel::render_local_page(
      "Moravel", {"Can't <reach>", "failed: \"x\" & <script>alert(1)</script>", "Retry", "https://a.example/?q='x'"});
  EXPECT_EQ(html.find("<script>alert"), std::string::npos);
  EXPECT_NE(html.find("failed: &quot;x&quot; &amp; &lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(html.find("Can&#39;t &lt;reach&gt;"), std::string::npos);
  EXPECT_NE(html.find("data-target=\"https://a.example/?q=&#39;x&#39;\""), std::string::npos);
}

}  // namespace
