#include "platform/web_inspector.hpp"

#include "web_view_window_native.hpp"

namespace moravel::platform {

// The inspector's own web view exists exactly while the inspector is shown, docked or in a
// window of its own, so it is the open state; WebKit keeps no other flag we can read.
bool web_inspector_open(WebViewWindow& window) {
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(window.native().web_view);
  return webkit_web_inspector_get_web_view(inspector) != nullptr;
}

void toggle_web_inspector(WebViewWindow& window) {
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(window.native().web_view);
  if (web_inspector_open(window)) {
    webkit_web_inspector_close(inspector);
  } else {
    webkit_web_inspector_show(inspector);
  }
}

}  // namespace moravel::platform
