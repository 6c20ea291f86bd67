/*
 * Gives the store a geometry view of the window to restore and then follow.
 */
#include "window_state/attach_window.hpp"

#include "platform/toolkit_window_geometry.hpp"

namespace moravel::window_state {

void attach_window(WindowStateStore& store, platform::WebViewWindow& window) {
  store.attach(platform::window_geometry(window));
}

}  // namespace moravel::window_state
