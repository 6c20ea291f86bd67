#include <gtest/gtest.h>

#include <chrono>

#include "lib/navigation.hpp"
#include "lib/navigation_rule.hpp"
#include "platform/opener.hpp"

namespace {

TEST(InAppUrl, OnlyTheAppsHttpsHostAboutAndBlob) {
  struct Case {
    const char* url;
    bool in_app;
  } cases[] = {
      {"https://write.moravel.app", true},
      {"https://write.moravel.app/drafts/7?x=1#top", true},
      {"https://write.moravel.app:8443/other-port", true},
      {"HTTPS://write.moravel.app/upper-case-scheme", true},
      {"about:blank", true},
      {"blob:https://write.moravel.app/7e1c", true},
      {"http://write.moravel.app/", false},
      {"https://sub.write.moravel.app/", false},
      {"https://moravel.app/", false},
      {"https://write.moravel.app.evil.example/", false},
      {"https://evil.example/write.moravel.app", false},
      {"mailto:someone@example.org", false},
      {"tel:+15550100", false},
      {"data:text/html,hello", false},
      {"file:///etc/passwd", false},
      {"foo:bar", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto url = moravel::platform::Url::parse(c.url);
    ASSERT_TRUE(url);
    EXPECT_EQ(moravel::is_in_app_url(*url, "write.moravel.app"), c.in_app);
  }
}

TEST(InAppUrl, MalformedTextIsNotAUrl) {
  for (const char* text : {"", "not a url", "//write.moravel.app/", "https://[::1"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(moravel::platform::Url::parse(text));
  }
}

}  // namespace

namespace {

using moravel::NavigationCause;
using moravel::NavigationVerdict;
using moravel::OutsideOpenLimiter;
using namespace std::chrono_literals;

constexpr auto User = NavigationCause::User;
constexpr auto Script = NavigationCause::Script;

// A clock that stands still until a test moves it.
struct FakeClock {
  OutsideOpenLimiter::Clock::time_point now{std::chrono::hours(1)};
  OutsideOpenLimiter limiter() {
    return OutsideOpenLimiter([this] { return now; }, 1s);
  }
};

moravel::NavigationDecision decide(const char* text, NavigationCause cause, OutsideOpenLimiter& limiter) {
  auto url = moravel::platform::Url::parse(text);
  EXPECT_TRUE(url) << text;
  return moravel::decide_navigation({*url, cause}, "write.moravel.app", limiter);
}

TEST(NavigationRule, SchemeAndCause) {
  struct Case {
    const char* url;
    NavigationCause cause;
    NavigationVerdict verdict;
  } cases[] = {
      // The app's own targets load, whoever caused them.
      {"https://write.moravel.app/drafts/7", Script, NavigationVerdict::Load},
      {"https://write.moravel.app:8445/x", User, NavigationVerdict::Load},
      {"about:blank", Script, NavigationVerdict::Load},
      {"blob:https://write.moravel.app/7e1c", Script, NavigationVerdict::Load},
      // Outside targets: http, https and mailto go to the desktop.
      {"https://moravel.test/guide", User, NavigationVerdict::OpenOutside},
      {"http://write.moravel.app/", User, NavigationVerdict::OpenOutside},
      {"mailto:a@example.org?body=100%", User, NavigationVerdict::OpenOutside},
      {"https://moravel.test/guide", Script, NavigationVerdict::OpenOutside},
      // Every other scheme is refused, a user's click included.
      {"steam://run/1", User, NavigationVerdict::RefuseScheme},
      {"ssh://host", Script, NavigationVerdict::RefuseScheme},
      {"smb://server/share", User, NavigationVerdict::RefuseScheme},
      {"data:text/html,hi", User, NavigationVerdict::RefuseScheme},
      {"file:///etc/passwd", User, NavigationVerdict::RefuseScheme},
      {"tel:+15550100", User, NavigationVerdict::RefuseScheme},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    FakeClock clock;  // a fresh limiter: no burst is under way
    auto limiter = clock.limiter();
    EXPECT_EQ(decide(c.url, c.cause, limiter).verdict, c.verdict);
  }
}

TEST(NavigationRule, AcknowledgementIsAnsweredNotLoaded) {
  FakeClock clock;
  auto limiter = clock.limiter();
  const auto quit = decide("https://write.moravel.app/__shell/flushed?event=quit", Script, limiter);
  EXPECT_EQ(quit.verdict, NavigationVerdict::AcknowledgeFlush);
  ASSERT_TRUE(quit.flush);
  EXPECT_EQ(*quit.flush, moravel::FlushKind::Quit);
  // The same path on another host is no acknowledgement and goes nowhere near the flush.
  EXPECT_EQ(decide("https://moravel.test/__shell/flushed?event=quit", Script, limiter).verdict,
            NavigationVerdict::OpenOutside);
}

TEST(NavigationRule, ScriptedBurstOpensOnceAndLogsOnce) {
  FakeClock clock;
  auto limiter = clock.limiter();
  struct Step {
    std::chrono::milliseconds after;  // since the previous step
    const char* url;
    NavigationCause cause;
    NavigationVerdict verdict;
    bool logged;
  } steps[] = {
      {0ms, "https://a.example/1", Script, NavigationVerdict::OpenOutside, false},
      {50ms, "https://a.example/2", Script, NavigationVerdict::RefuseBurst, true},
      {50ms, "https://a.example/3", Script, NavigationVerdict::RefuseBurst, false},
      // A user's click is never held back by a burst, and does not end it.
      {50ms, "https://a.example/clicked", User, NavigationVerdict::OpenOutside, false},
      {50ms, "mailto:a@example.org", Script, NavigationVerdict::RefuseBurst, false},
      // Each attempt extends the burst: a steady stream never goes quiet.
      {900ms, "https://a.example/4", Script, NavigationVerdict::RefuseBurst, false},
      // Refused schemes and the app's own targets do not count as attempts to open.
      {0ms, "steam://run/1", Script, NavigationVerdict::RefuseScheme, false},
      {0ms, "https://write.moravel.app/drafts", Script, NavigationVerdict::Load, false},
      {950ms, "https://a.example/4b", Script, NavigationVerdict::RefuseBurst, false},
      // Quiet for a second: a new burst, whose first open goes through and whose first
      // refusal is logged again.
      {1000ms, "https://a.example/5", Script, NavigationVerdict::OpenOutside, false},
      {10ms, "https://a.example/6", Script, NavigationVerdict::RefuseBurst, true},
  };
  int i = 0;
  for (const auto& s : steps) {
    SCOPED_TRACE(testing::Message() << "step " << i++ << " " << s.url);
    clock.now += s.after;
    const auto decision = decide(s.url, s.cause, limiter);
    EXPECT_EQ(decision.verdict, s.verdict);
    EXPECT_EQ(decision.log_refusal, s.logged);
  }
}

TEST(NavigationRule, TwentyScriptedOpensInASecondOpenOne) {
  FakeClock clock;
  auto limiter = clock.limiter();
  int opened = 0;
  int logged = 0;
  for (int n = 0; n < 20; ++n) {
    const auto decision = decide("https://a.example/x", Script, limiter);
    opened += decision.verdict == NavigationVerdict::OpenOutside ? 1 : 0;
    logged += decision.log_refusal ? 1 : 0;
    clock.now += 50ms;
  }
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(logged, 1);
}

TEST(LenientUrl, StrayPercentSignsParseAsTheWebViewWroteThem) {
  struct Case {
    const char* text;
    const char* scheme;
    const char* query;
  } cases[] = {
      {"https://moravel.test/search?q=50%", "https", "q=50%"},
      {"https://moravel.test/search?q=50%25", "https", "q=50%25"},
      {"https://moravel.test/a%zzb?x=%", "https", "x=%"},
      {"mailto:someone@moravel.test?subject=Deal&body=100%", "mailto", "subject=Deal&body=100%"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto url = moravel::platform::Url::parse(c.text);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->text, c.text);  // handed on exactly as the web view gave it
    EXPECT_EQ(url->scheme, c.scheme);
    ASSERT_TRUE(url->query);
    EXPECT_EQ(*url->query, c.query);
  }
}

}  // namespace

namespace {

// Refused before anything is launched, so no desktop is needed.
TEST(DesktopOpener, GivesTheDesktopOnlyWebAndMailLinks) {
  moravel::platform::DesktopOpener opener;
  for (const char* url : {"steam://run/42", "ssh://host", "smb://server/share", "file:///etc/passwd",
                          "data:text/plain,hi", "STEAM://run/42", "no scheme at all"}) {
    SCOPED_TRACE(url);
    const auto opened = opener.open_url(url);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().message, "the desktop is given only http, https and mailto links");
  }
}

}  // namespace
