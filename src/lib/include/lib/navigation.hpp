#pragma once
// Which URLs the main window may show. The app's own https origin (any port), about: and
// blob: stay; other targets go to the desktop's default handler, and embedded frames of other
// sites load where they are, within the rule of navigation_rule.hpp.
#include <string_view>

#include "lib/outside_opens.hpp"
#include "platform/application.hpp"
#include "platform/navigation_request.hpp"
#include "platform/url.hpp"

namespace moravel {

// The web view's reading of the host decides, and GLib's must agree with it.
bool is_in_app_url(const platform::Url& url, std::string_view app_host);

// The main web view's navigation handler: true lets the navigation happen.
bool on_main_navigation(OutsideOpens& outside, const platform::NavigationRequest& request);

// A link or form of the page or of a frame asked for a new window, which the window never opens.
void on_main_new_window(OutsideOpens& outside, const platform::NavigationRequest& request);

// The main web view's response handler: true leaves the response to the web view's own handling
// (shown, or saved as a download); false refuses it, and the page stays as it was.
bool on_main_response(OutsideOpens& outside, const platform::ResponseRequest& response);

}  // namespace moravel
