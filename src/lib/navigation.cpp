#include "lib/navigation.hpp"

#include "flush/flush.hpp"
#include "lib/build_config.hpp"
#include "logging/log.hpp"
#include "platform/opener.hpp"

namespace moravel {

bool is_in_app_url(const platform::Url& url, std::string_view app_host) {
  if (url.scheme == "about" || url.scheme == "blob") return true;
  return url.scheme == "https" && url.host && *url.host == app_host;
}

bool on_main_navigation(const platform::AppHandle& app, const platform::Url& url) {
  if (is_in_app_url(url, build_config().app_host)) {
    if (auto kind = flush_acknowledgement(url)) {
      // The page's acknowledgement is not a page: it never reaches the network.
      acknowledge_flush(*kind);
      return false;
    }
    return true;
  }
  // Only the scheme is logged: the rest of a URL may carry private text.
  log::info(log::target::lib, "opening a {} link externally", url.scheme);
  if (auto opener = app.service<platform::Opener>()) {
    if (auto opened = opener->open_url(url.text); !opened) {
      log::error(log::target::lib, "could not open a link in the system browser: {}", opened.error().message);
    }
  }
  return false;
}

}  // namespace moravel
