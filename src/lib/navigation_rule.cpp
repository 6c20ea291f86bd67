#include "lib/navigation_rule.hpp"

#include "lib/navigation.hpp"

namespace moravel {
namespace {

NavigationDecision just(NavigationVerdict verdict) { return {verdict, std::nullopt, false, OpenCause::Script}; }

NavigationDecision open_outside(OpenCause cause, OutsideOpenLimiter& limiter) {
  const auto verdict = limiter.open(cause);
  if (!verdict.allowed) return {NavigationVerdict::RefuseBurst, std::nullopt, verdict.first_refusal, cause};
  return {NavigationVerdict::OpenOutside, std::nullopt, false, cause};
}

bool is_web_scheme(std::string_view scheme) { return scheme == "http" || scheme == "https"; }

}  // namespace

bool desktop_takes_scheme(std::string_view scheme) { return is_web_scheme(scheme) || scheme == "mailto"; }

NavigationDecision decide_navigation(const NavigationFacts& facts, std::string_view app_host,
                                     OutsideOpenLimiter& limiter) {
  if (is_in_app_url(facts.url, app_host)) {
    if (auto kind = flush_acknowledgement(facts.url)) {
      return {NavigationVerdict::AcknowledgeFlush, kind, false, OpenCause::Script};
    }
    return just(NavigationVerdict::Load);
  }
  if (!desktop_takes_scheme(facts.url.scheme)) return just(NavigationVerdict::RefuseScheme);
  // Neither a link nor a form: possibly a frame's own load, which only the response can tell.
  if (facts.kind == platform::NavigationKind::Other && is_web_scheme(facts.url.scheme)) {
    return just(NavigationVerdict::AwaitResponse);
  }
  return open_outside(facts.cause, limiter);
}

NavigationDecision decide_new_window(const NavigationFacts& facts, OutsideOpenLimiter& limiter) {
  if (!desktop_takes_scheme(facts.url.scheme)) return just(NavigationVerdict::RefuseScheme);
  return open_outside(facts.cause, limiter);
}

ResponseDecision decide_response(const std::optional<platform::Url>& url, bool main_frame, std::string_view app_host,
                                 OutsideOpenLimiter& limiter) {
  // A frame shows what it was let to load; its navigations were judged when they started.
  if (!main_frame) return {ResponseVerdict::Show, false};
  if (!url) return {ResponseVerdict::Refuse, false};
  if (is_in_app_url(*url, app_host)) return {ResponseVerdict::Show, false};
  if (!desktop_takes_scheme(url->scheme)) return {ResponseVerdict::Refuse, false};
  // Only a script or a redirect brings the main frame this far: a user's link or form went to
  // the desktop at the navigation.
  const auto verdict = limiter.open(OpenCause::Script);
  if (!verdict.allowed) return {ResponseVerdict::RefuseBurst, verdict.first_refusal};
  return {ResponseVerdict::OpenOutside, false};
}

}  // namespace moravel
