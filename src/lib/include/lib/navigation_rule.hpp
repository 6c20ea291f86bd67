#pragma once
// The main window's navigation rule, as a pure decision. The checks run in this order:
//  1. The app's own targets (its https host on any port, about:, blob:) stay in the window; the
//     page's flush acknowledgement among them is answered and cancelled.
//  2. Every other target leaves the window. The desktop gets only http, https and mailto; any
//     other scheme is refused.
//  3. An outside open that a script caused, with no user action, is refused while the page is
//     in a burst of them (OutsideOpenLimiter); a user's click opens at once.
//  4. Otherwise the target goes to the desktop's default handler.
#include <optional>
#include <string_view>

#include "flush/flush_kind.hpp"
#include "lib/outside_open_limiter.hpp"
#include "platform/url.hpp"

namespace moravel {

enum class NavigationCause { User, Script };

enum class NavigationVerdict {
  Load,              // the web view goes ahead
  AcknowledgeFlush,  // cancelled; the page acknowledged a flush of `flush`
  OpenOutside,       // cancelled; the target goes to the desktop's default handler
  RefuseScheme,      // cancelled; the desktop gets no link of this scheme
  RefuseBurst,       // cancelled; one of a burst of scripted outside opens
};

struct NavigationDecision {
  NavigationVerdict verdict = NavigationVerdict::Load;
  std::optional<FlushKind> flush;  // with AcknowledgeFlush
  bool log_refusal = false;        // with RefuseBurst: the first refusal of its burst
};

struct NavigationFacts {
  const platform::Url& url;
  NavigationCause cause;
};

// Whether the desktop's default handler may be given a link of this (lower-case) scheme.
bool desktop_takes_scheme(std::string_view scheme);

// Asks `limiter` only for a scripted outside open that would otherwise go to the desktop.
NavigationDecision decide_navigation(const NavigationFacts& facts, std::string_view app_host,
                                     OutsideOpenLimiter& limiter);

}  // namespace moravel
