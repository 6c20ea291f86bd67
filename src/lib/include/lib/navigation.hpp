#pragma once
// Which URLs the main window may show. The app's own https origin (any port), about: and
// blob: stay; everything else goes to the desktop's default handler.
#include <string_view>

#include "platform/application.hpp"
#include "platform/url.hpp"

namespace moravel {

bool is_in_app_url(const platform::Url& url, std::string_view app_host);

// The main web view's navigation handler: true lets the navigation happen.
bool on_main_navigation(const platform::AppHandle& app, const platform::Url& url);

}  // namespace moravel
