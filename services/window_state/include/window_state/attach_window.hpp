#pragma once
#include "platform/web_view_window.hpp"
#include "window_state/store.hpp"

namespace moravel::window_state {

// Restores the saved geometry of a window whose widgets exist but which is not shown yet, and
// starts following it. Meant for the window's before-show hooks.
void attach_window(WindowStateStore& store, platform::WebViewWindow& window);

}  // namespace moravel::window_state
