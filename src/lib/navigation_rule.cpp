#include "lib/navigation_rule.hpp"

#include "lib/navigation.hpp"

namespace moravel {

bool desktop_takes_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "mailto";
}

NavigationDecision decide_navigation(const NavigationFacts& facts, std::string_view app_host,
                                     OutsideOpenLimiter& limiter) {
  if (is_in_app_url(facts.url, app_host)) {
    if (auto kind = flush_acknowledgement(facts.url)) return {NavigationVerdict::AcknowledgeFlush, kind, false};
    return {};
  }
  if (!desktop_takes_scheme(facts.url.scheme)) return {NavigationVerdict::RefuseScheme, std::nullopt, false};
  if (facts.cause == NavigationCause::Script) {
    const auto verdict = limiter.scripted_open();
    if (!verdict.allowed) return {NavigationVerdict::RefuseBurst, std::nullopt, verdict.first_refusal};
  }
  return {NavigationVerdict::OpenOutside, std::nullopt, false};
}

}  // namespace moravel
