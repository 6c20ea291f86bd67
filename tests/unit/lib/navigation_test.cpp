#include <gtest/gtest.h>

#include <chrono>
#include <ostream>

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

// The web view reads hosts as browsers do, not as GLib does: where the two disagree, the page
// would load on the web view's host. Only a host both read as the app's is the app's.
TEST(InAppUrl, TheHostIsTheOneTheWebViewLoads) {
  struct Case {
    const char* url;
    bool in_app;
  } cases[] = {
      // GLib's relaxed parse ends the host at ";"; the web view loads "write.moravel.app;.evil.example".
      {"https://write.moravel.app;.evil.example/", false},
      {"https://write.moravel.app;/", false},
      // The web view takes "\" for "/": the host is evil.example, while GLib reads a user name.
      {"https://evil.example\\@write.moravel.app/", false},
      {"https://write.moravel.app\\@evil.example/", false},
      // A user name is no host, for either.
      {"https://write.moravel.app@evil.example/", false},
      {"https://evil.example@write.moravel.app/", true},
      // Tabs are dropped from a URL, wherever they are.
      {"https://write.moravel.app\t.evil.example/", false},
      {"https://write.\tmoravel.app/", true},
      // Percent-encoded host bytes are decoded before the host is known.
      {"https://write.moravel.app%3b.evil.example/", false},
      {"https://write.moravel.app%2eevil.example/", false},
      {"https://write.moravel.app%2f.evil.example/", false},
      {"https://write%2emoravel.app/", true},
      {"https://write.moravel.ap%70/drafts", true},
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

using moravel::NavigationVerdict;
using moravel::OpenCause;
using moravel::OutsideOpenLimiter;
using moravel::ResponseVerdict;
using moravel::platform::NavigationKind;
using namespace std::chrono_literals;

constexpr auto User = OpenCause::User;
constexpr auto Script = OpenCause::Script;
constexpr auto Link = NavigationKind::Link;
constexpr auto Form = NavigationKind::Form;
constexpr auto Other = NavigationKind::Other;

// A clock that stands still until a test moves it.
struct FakeClock {
  OutsideOpenLimiter::Clock::time_point now{std::chrono::hours(1)};
  OutsideOpenLimiter limiter() {
    return OutsideOpenLimiter([this] { return now; }, 1s);
  }
};

TEST(OutsideOpenLimiter, OneOpenPerUserActionOnePerScriptedBurst) {
  FakeClock clock;
  auto limiter = clock.limiter();
  struct Step {
    std::chrono::milliseconds after;  // since the previous step
    OpenCause cause;
    bool allowed;
    bool logged;
  } steps[] = {
      // One click whose handlers start a dozen opens: WebKit marks them all as the user's.
      {0ms, User, true, false},
      {5ms, User, false, true},
      {5ms, User, false, false},
      {900ms, User, false, false},
      // ... and a script's opens that follow at once belong to the same burst.
      {100ms, Script, false, false},
      // Quiet for a second: a new user action opens again.
      {1000ms, User, true, false},
      // A page's own burst: its first open goes through, the first refusal is logged.
      {1000ms, Script, true, false},
      {50ms, Script, false, true},
      {50ms, Script, false, false},
      // A user's click is never held back by the page's burst, and does not end it.
      {50ms, User, true, false},
      {50ms, Script, false, false},
      // Each attempt extends the burst: a steady stream never goes quiet.
      {900ms, Script, false, false},
      {950ms, Script, false, false},
      {1000ms, Script, true, false},
      {10ms, Script, false, true},
  };
  int i = 0;
  for (const auto& s : steps) {
    SCOPED_TRACE(testing::Message() << "step " << i++);
    clock.now += s.after;
    const auto verdict = limiter.open(s.cause);
    EXPECT_EQ(verdict.allowed, s.allowed);
    EXPECT_EQ(verdict.first_refusal, s.logged);
  }
}

TEST(OutsideOpenLimiter, AStreamOfUserMarkedOpensOpensOnce) {
  for (const auto cause : {User, Script}) {
    FakeClock clock;
    auto limiter = clock.limiter();
    int opened = 0;
    int logged = 0;
    for (int n = 0; n < 40; ++n) {
      const auto verdict = limiter.open(cause);
      opened += verdict.allowed ? 1 : 0;
      logged += verdict.first_refusal ? 1 : 0;
      clock.now += 200ms;
    }
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(logged, 1);
  }
}

struct Outcome {
  NavigationVerdict at_navigation;
  ResponseVerdict at_response;  // when the navigation went on to its response
  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
  return out << "{" << static_cast<int>(outcome.at_navigation) << ", " << static_cast<int>(outcome.at_response) << "}";
}

// One navigation through both questions, with a fresh limiter: what the web view is told.
Outcome judge(const char* text, NavigationKind kind, OpenCause cause, bool main_frame) {
  FakeClock clock;
  auto limiter = clock.limiter();
  const auto url = moravel::platform::Url::parse(text);
  EXPECT_TRUE(url) << text;
  const auto decision = moravel::decide_navigation({*url, cause, kind}, "write.moravel.app", limiter);
  if (decision.verdict != NavigationVerdict::AwaitResponse) return {decision.verdict, ResponseVerdict::Show};
  return {decision.verdict, moravel::decide_response(url, main_frame, "write.moravel.app", limiter).verdict};
}

// Navigation type x user gesture x main frame or frame (known only at the response).
TEST(NavigationRule, TypeGestureAndFrame) {
  constexpr auto Load = NavigationVerdict::Load;
  constexpr auto Await = NavigationVerdict::AwaitResponse;
  constexpr auto Open = NavigationVerdict::OpenOutside;
  constexpr auto Scheme = NavigationVerdict::RefuseScheme;
  constexpr auto Show = ResponseVerdict::Show;
  constexpr auto OpenAtResponse = ResponseVerdict::OpenOutside;
  struct Case {
    const char* url;
    NavigationKind kind;
    Outcome main_frame;
    Outcome frame;
  } cases[] = {
      // The app's own targets load, in the page and in a frame, whatever caused them.
      {"https://write.moravel.app/drafts/7", Link, {Load, Show}, {Load, Show}},
      {"https://write.moravel.app:8445/x", Form, {Load, Show}, {Load, Show}},
      {"https://write.moravel.app/drafts/7", Other, {Load, Show}, {Load, Show}},
      {"about:blank", Other, {Load, Show}, {Load, Show}},
      {"blob:https://write.moravel.app/7e1c", Other, {Load, Show}, {Load, Show}},
      // A link's click or a form's submission to another site goes to the desktop at once, from
      // the page or from a frame alike.
      {"https://video.example/watch?v=1", Link, {Open, Show}, {Open, Show}},
      {"https://video.example/search", Form, {Open, Show}, {Open, Show}},
      {"http://write.moravel.app/", Link, {Open, Show}, {Open, Show}},
      {"mailto:a@example.org?body=100%", Link, {Open, Show}, {Open, Show}},
      // A mailto target has no response to wait for: it goes at once, whatever started it.
      {"mailto:a@example.org", Other, {Open, Show}, {Open, Show}},
      // Anything else to another site goes on to its response: a frame's loads in its frame;
      // the main frame's is refused there and handed to the desktop.
      {"https://video.example/embed/1", Other, {Await, OpenAtResponse}, {Await, Show}},
      {"http://maps.example/embed", Other, {Await, OpenAtResponse}, {Await, Show}},
      {"https://write.moravel.app;.evil.example/", Other, {Await, OpenAtResponse}, {Await, Show}},
      // No other scheme reaches the desktop or a frame.
      {"steam://run/1", Link, {Scheme, Show}, {Scheme, Show}},
      {"ssh://host", Other, {Scheme, Show}, {Scheme, Show}},
      {"data:text/html,hi", Other, {Scheme, Show}, {Scheme, Show}},
      {"file:///etc/passwd", Link, {Scheme, Show}, {Scheme, Show}},
      {"tel:+15550100", Form, {Scheme, Show}, {Scheme, Show}},
  };
  for (const auto& c : cases) {
    for (const auto cause : {User, Script}) {
      SCOPED_TRACE(testing::Message() << c.url << " kind " << static_cast<int>(c.kind) << " gesture "
                                      << (cause == User));
      EXPECT_EQ(judge(c.url, c.kind, cause, true), c.main_frame);
      EXPECT_EQ(judge(c.url, c.kind, cause, false), c.frame);
    }
  }
}

// A link or form that asks for a new window (target "_blank", a middle click) is never given
// one: it goes to the desktop as a link in the page does, the app's own pages included.
TEST(NavigationRule, NewWindowLinksGoToTheDesktop) {
  struct Case {
    const char* url;
    NavigationVerdict verdict;
  } cases[] = {
      {"https://video.example/watch?v=1", NavigationVerdict::OpenOutside},
      {"https://write.moravel.app/drafts/7", NavigationVerdict::OpenOutside},
      {"mailto:a@example.org", NavigationVerdict::OpenOutside},
      {"steam://run/1", NavigationVerdict::RefuseScheme},
      {"tel:+15550100", NavigationVerdict::RefuseScheme},
  };
  for (const auto& c : cases) {
    for (const auto kind : {Link, Form}) {
      SCOPED_TRACE(c.url);
      FakeClock clock;
      auto limiter = clock.limiter();
      const auto url = moravel::platform::Url::parse(c.url);
      EXPECT_EQ(moravel::decide_new_window({*url, User, kind}, limiter).verdict, c.verdict);
    }
  }
  // They count against the same limit as every other open.
  FakeClock clock;
  auto limiter = clock.limiter();
  const auto url = moravel::platform::Url::parse("https://video.example/watch?v=1");
  EXPECT_EQ(moravel::decide_new_window({*url, User, Link}, limiter).verdict, NavigationVerdict::OpenOutside);
  const auto again = moravel::decide_new_window({*url, User, Link}, limiter);
  EXPECT_EQ(again.verdict, NavigationVerdict::RefuseBurst);
  EXPECT_TRUE(again.log_refusal);
}

TEST(NavigationRule, AcknowledgementIsAnsweredNotLoaded) {
  FakeClock clock;
  auto limiter = clock.limiter();
  for (const auto kind : {Link, Form, Other}) {
    const auto url = moravel::platform::Url::parse("https://write.moravel.app/__shell/flushed?event=quit");
    const auto quit = moravel::decide_navigation({*url, Script, kind}, "write.moravel.app", limiter);
    EXPECT_EQ(quit.verdict, NavigationVerdict::AcknowledgeFlush);
    ASSERT_TRUE(quit.flush);
    EXPECT_EQ(*quit.flush, moravel::FlushKind::Quit);
  }
  // The same path on another host is no acknowledgement and goes nowhere near the flush.
  const auto other = moravel::platform::Url::parse("https://moravel.test/__shell/flushed?event=quit");
  EXPECT_EQ(moravel::decide_navigation({*other, Script, Link}, "write.moravel.app", limiter).verdict,
            NavigationVerdict::OpenOutside);
}

// The gesture flag decides how an open counts; the navigation's path and the response's share
// one limit.
TEST(NavigationRule, EveryPathToTheDesktopCountsAgainstOneLimit) {
  FakeClock clock;
  auto limiter = clock.limiter();
  const auto navigate = [&](const char* text, NavigationKind kind, OpenCause cause) {
    const auto url = moravel::platform::Url::parse(text);
    return moravel::decide_navigation({*url, cause, kind}, "write.moravel.app", limiter);
  };
  const auto respond = [&](const char* text, bool main_frame) {
    return moravel::decide_response(moravel::platform::Url::parse(text), main_frame, "write.moravel.app", limiter);
  };
  // A real click on a link, and its handler's twelve script clicks on links, all gesture-marked.
  EXPECT_EQ(navigate("https://a.example/clicked", Link, User).verdict, NavigationVerdict::OpenOutside);
  for (int n = 0; n < 12; ++n) {
    const auto more = navigate("https://a.example/more", Link, User);
    EXPECT_EQ(more.verdict, NavigationVerdict::RefuseBurst);
    EXPECT_EQ(more.log_refusal, n == 0);
    EXPECT_EQ(more.cause, User);
  }
  // The page then sends the main frame elsewhere: refused at the response, in the same burst.
  clock.now += 300ms;
  EXPECT_EQ(navigate("https://b.example/", Other, Script).verdict, NavigationVerdict::AwaitResponse);
  EXPECT_EQ(respond("https://b.example/", true).verdict, ResponseVerdict::RefuseBurst);
  // A frame's own page loads whatever the limit says.
  EXPECT_EQ(respond("https://video.example/embed/1", false).verdict, ResponseVerdict::Show);
  // After a quiet second the page's next scripted open is the first of a new burst.
  clock.now += 1s;
  const auto response = respond("https://b.example/", true);
  EXPECT_EQ(response.verdict, ResponseVerdict::OpenOutside);
  clock.now += 10ms;
  const auto script_click = navigate("https://c.example/", Link, Script);
  EXPECT_EQ(script_click.verdict, NavigationVerdict::RefuseBurst);
  EXPECT_EQ(script_click.log_refusal, true);
  EXPECT_EQ(script_click.cause, Script);
}

TEST(NavigationRule, TheMainFramesUnreadableOrForeignResponsesAreRefused) {
  FakeClock clock;
  auto limiter = clock.limiter();
  EXPECT_EQ(moravel::decide_response(std::nullopt, true, "write.moravel.app", limiter).verdict,
            ResponseVerdict::Refuse);
  EXPECT_EQ(moravel::decide_response(std::nullopt, false, "write.moravel.app", limiter).verdict, ResponseVerdict::Show);
  EXPECT_EQ(
      moravel::decide_response(moravel::platform::Url::parse("data:text/html,x"), true, "write.moravel.app", limiter)
          .verdict,
      ResponseVerdict::Refuse);
  // Neither used the limit.
  EXPECT_EQ(
      moravel::decide_response(moravel::platform::Url::parse("https://a.example/"), true, "write.moravel.app", limiter)
          .verdict,
      ResponseVerdict::OpenOutside);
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
