#pragma once
#include "platform/application.hpp"
#include "platform/web_view_window.hpp"

namespace moravel {

// Keeps the app on screen through bad moments: a built-in page with a Retry button when the
// app cannot be loaded (retried by itself as the network returns and after a growing delay),
// and a reload when the web content process ends, with a recovery page instead of a loop.
void attach_page_recovery(const platform::AppHandle& app, platform::WebViewWindow& window);

}  // namespace moravel
