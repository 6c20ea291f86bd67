#pragma once
// The main window's navigation rule, as pure decisions. WebKit asks twice: about a navigation
// before its request goes out, without saying which frame navigates, and about the response,
// saying whether it is the main frame's document. What does not depend on the frame is decided
// at the navigation, in this order:
//  1. The app's own targets (its https host on any port, about:, blob:) stay; the page's flush
//     acknowledgement among them is answered and cancelled.
//  2. Every other target leaves the window. The desktop gets only http, https and mailto; any
//     other scheme is refused, in a frame too.
//  3. A link's click or a form's submission (in the page or in a frame, the user's or a
//     script's) and a mailto target go to the desktop at once, within OutsideOpenLimiter's
//     limits: the gesture flag says whether a user or a script caused the open.
//  4. Any other outside http(s) navigation (a frame's src, a script's change of location, a
//     redirect) goes ahead to its response: a frame's loads in its frame, while the main frame's
//     is refused there and its address goes to the desktop as a script's open. Its request has
//     reached that site by then (docs/architecture.md says what that costs).
// A link or form that asks for a new window is never given one (decide_new_window).
#include <optional>
#include <string_view>

#include "flush/flush_kind.hpp"
#include "lib/outside_open_limiter.hpp"
#include "platform/navigation_request.hpp"
#include "platform/url.hpp"

namespace moravel {

enum class NavigationVerdict {
  Load,              // the web view goes ahead
  AwaitResponse,     // the request goes out; decide_response judges what answers
  AcknowledgeFlush,  // cancelled; the page acknowledged a flush of `flush`
  OpenOutside,       // cancelled; the target goes to the desktop's default handler
  RefuseScheme,      // cancelled; the desktop gets no link of this scheme
  RefuseBurst,       // cancelled; one open too many (OutsideOpenLimiter)
};

struct NavigationDecision {
  NavigationVerdict verdict = NavigationVerdict::Load;
  std::optional<FlushKind> flush;       // with AcknowledgeFlush
  bool log_refusal = false;             // with RefuseBurst: the first refusal of its burst
  OpenCause cause = OpenCause::Script;  // with OpenOutside and RefuseBurst
};

struct NavigationFacts {
  const platform::Url& url;
  OpenCause cause;
  platform::NavigationKind kind = platform::NavigationKind::Other;
};

// Whether the desktop's default handler may be given a link of this (lower-case) scheme.
bool desktop_takes_scheme(std::string_view scheme);

// Asks `limiter` only about an open that would otherwise go to the desktop.
NavigationDecision decide_navigation(const NavigationFacts& facts, std::string_view app_host,
                                     OutsideOpenLimiter& limiter);

// A link's click or a form's submission that asked for a new window, which the window never
// opens: its target goes to the desktop as a link in the page would, the app's own pages too
// (as the bridge's open_url opens them for the app's new-window links).
NavigationDecision decide_new_window(const NavigationFacts& facts, OutsideOpenLimiter& limiter);

enum class ResponseVerdict {
  Show,         // the web view's own handling: shown, or saved as a download
  OpenOutside,  // refused; the address goes to the desktop's default handler
  RefuseBurst,  // refused; one open too many (OutsideOpenLimiter)
  Refuse,       // refused; the desktop gets nothing (a scheme it does not take, an unreadable address)
};

struct ResponseDecision {
  ResponseVerdict verdict = ResponseVerdict::Show;
  bool log_refusal = false;  // with RefuseBurst: the first refusal of its burst
};

// A response of `url` (nothing when it cannot be parsed) for the main frame or for a frame.
// Asks `limiter` only about the main frame's outside http(s) page.
ResponseDecision decide_response(const std::optional<platform::Url>& url, bool main_frame, std::string_view app_host,
                                 OutsideOpenLimiter& limiter);

}  // namespace moravel
