#pragma once
// Installs the download handler on a window's web view, as the single callback for both
// download events.
#include "platform/web_view_window.hpp"

namespace moravel {

// GUI thread, while the window is being built (a `before_load` hook).
void attach_download_handler(platform::WebViewWindow& window);

}  // namespace moravel
