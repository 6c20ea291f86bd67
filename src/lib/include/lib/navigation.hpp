#pragma once
// Which URLs the main window may show. The app's own https origin (any port), about: and
// blob: stay; other targets go to the desktop's default handler, within the limits of
// navigation_rule.hpp.
#include <string_view>

#include "lib/outside_open_limiter.hpp"
#include "platform/application.hpp"
#include "platform/navigation_request.hpp"
#include "platform/url.hpp"

namespace moravel {

bool is_in_app_url(const platform::Url& url, std::string_view app_host);

// The main web view's navigation handler: true lets the navigation happen. `outside` holds the
// burst state of scripted outside opens for this window.
bool on_main_navigation(const platform::AppHandle& app, OutsideOpenLimiter& outside,
                        const platform::NavigationRequest& request);

}  // namespace moravel
