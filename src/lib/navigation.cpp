#include "lib/navigation.hpp"

#include "flush/flush.hpp"
#include "lib/build_config.hpp"
#include "lib/navigation_rule.hpp"
#include "logging/log.hpp"
#include "platform/opener.hpp"

namespace moravel {
namespace {

void open_outside(const platform::AppHandle& app, const platform::Url& url) {
  // Only the scheme is logged: the rest of a URL may carry private text.
  log::info(log::target::lib, "opening a {} link externally", url.scheme);
  if (auto opener = app.service<platform::Opener>()) {
    if (auto opened = opener->open_url(url.text); !opened) {
      log::error(log::target::lib, "could not open a link in the system browser: {}", opened.error().message);
    }
  }
}

}  // namespace

bool is_in_app_url(const platform::Url& url, std::string_view app_host) {
  if (url.scheme == "about" || url.scheme == "blob") return true;
  return url.scheme == "https" && url.host && *url.host == app_host;
}

bool on_main_navigation(const platform::AppHandle& app, OutsideOpenLimiter& outside,
                        const platform::NavigationRequest& request) {
  const auto url = platform::Url::parse(request.uri);
  if (!url) {
    log::warn(log::target::lib, "cancelled a navigation to a URL that could not be parsed");
    return false;
  }
  const NavigationFacts facts{*url, request.user_gesture ? NavigationCause::User : NavigationCause::Script};
  const NavigationDecision decision = decide_navigation(facts, build_config().app_host, outside);
  switch (decision.verdict) {
    case NavigationVerdict::Load: return true;
    case NavigationVerdict::AcknowledgeFlush:
      // The page's acknowledgement is not a page: it never reaches the network.
      acknowledge_flush(*decision.flush);
      return false;
    case NavigationVerdict::RefuseScheme:
      log::warn(log::target::lib, "refused to open a {} link: the desktop gets only http, https and mailto links",
                url->scheme);
      return false;
    case NavigationVerdict::RefuseBurst:
      if (decision.log_refusal) {
        log::warn(log::target::lib,
                  "refused outside links that the page opened without a user action: too many at once");
      }
      return false;
    case NavigationVerdict::OpenOutside: open_outside(app, *url); return false;
  }
  return false;
}

}  // namespace moravel
