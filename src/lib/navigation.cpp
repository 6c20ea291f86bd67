/*
 * Connects the main web view's navigation, new-window and response callbacks to the pure rule in
 * navigation_rule. Each callback parses the request's URI and passes the facts, the build's app
 * host and the shared limiter to decide_navigation, decide_new_window or decide_response. It then
 * carries out the verdict: it loads, acknowledges a flush, logs a refusal, or cancels and hands
 * the address to the desktop. An address that cannot be parsed is cancelled at the navigation and
 * refused at the response.
 */
#include "lib/navigation.hpp"

#include "flush/flush.hpp"
#include "lib/build_config.hpp"
#include "lib/navigation_rule.hpp"
#include "logging/log.hpp"
#include "platform/web_origin.hpp"

namespace moravel {

bool is_in_app_url(const platform::Url& url, std::string_view app_host) {
  if (url.scheme == "about" || url.scheme == "blob") return true;
  if (url.scheme != "https" || !url.host || *url.host != app_host) return false;
  // GLib's relaxed parse ends a host at ";" where the web view does not: the page would load
  // on a host that is not the app's.
  const auto origin = platform::web_origin(url.text);
  // The parsed host alone is not enough here: the URL stays only when the web origin parser also
  // reads it as https on exactly the app host.
  return origin && origin->scheme == "https" && origin->host == app_host;
}

namespace {

// Carries out a decision about a navigation; true lets it happen.
bool follow(OutsideOpens& outside, const platform::Url& url, const NavigationDecision& decision) {
  switch (decision.verdict) {
    case NavigationVerdict::Load:
    // AwaitResponse lets the request go out, and on_main_response then judges whatever answers it.
    case NavigationVerdict::AwaitResponse: return true;
    case NavigationVerdict::AcknowledgeFlush:
      // The page's acknowledgement is not a page: it never reaches the network.
      acknowledge_flush(*decision.flush);
      return false;
    case NavigationVerdict::RefuseScheme:
      log::warn(log::target::lib, "refused to open a {} link: the desktop gets only http, https and mailto links",
                url.scheme);
      return false;
    case NavigationVerdict::RefuseBurst:
      if (decision.log_refusal) log_refused_burst(decision.cause);
      return false;
    // hand_over already logs its own failure, and the navigation is cancelled whether or not the
    // desktop opened the link, so the window never shows the outside target.
    case NavigationVerdict::OpenOutside: (void)outside.hand_over(url.text, url.scheme); return false;
  }
  // A value outside the enum cancels the navigation.
  return false;
}

std::optional<NavigationFacts> facts_of(const platform::NavigationRequest& request,
                                        const std::optional<platform::Url>& url) {
  if (!url) {
    log::warn(log::target::lib, "cancelled a navigation to a URL that could not be parsed");
    return std::nullopt;
  }
  // WebKit's gesture flag alone decides whether a user or the page's script is the cause.
  return NavigationFacts{*url, request.user_gesture ? OpenCause::User : OpenCause::Script, request.kind};
}

}  // namespace

bool on_main_navigation(OutsideOpens& outside, const platform::NavigationRequest& request) {
  const auto url = platform::Url::parse(request.uri);
  const auto facts = facts_of(request, url);
  if (!facts) return false;
  return follow(outside, *url, decide_navigation(*facts, build_config().app_host, outside.limiter()));
}

void on_main_new_window(OutsideOpens& outside, const platform::NavigationRequest& request) {
  const auto url = platform::Url::parse(request.uri);
  if (const auto facts = facts_of(request, url))
    (void)follow(outside, *url, decide_new_window(*facts, outside.limiter()));
}

bool on_main_response(OutsideOpens& outside, const platform::ResponseRequest& response) {
  const auto url = platform::Url::parse(response.uri);
  const ResponseDecision decision =
      decide_response(url, response.main_frame, build_config().app_host, outside.limiter());
  switch (decision.verdict) {
    case ResponseVerdict::Show: return true;
    case ResponseVerdict::Refuse: return false;
    case ResponseVerdict::RefuseBurst:
      // decide_response only ever asks the limiter with a Script cause, so the log line is worded
      // for a script.
      if (decision.log_refusal) log_refused_burst(OpenCause::Script);
      return false;
    // url holds a value here, because decide_response returns OpenOutside only after it has
    // checked that the URL parsed.
    case ResponseVerdict::OpenOutside: (void)outside.hand_over(url->text, url->scheme); return false;
  }
  return false;
}

}  // namespace moravel
