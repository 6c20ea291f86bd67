/*
 * Reads and sets the zoom level of a window's web view, passing values straight through to WebKit.
 */
#include "platform/page_zoom.hpp"

#include "web_view_window_native.hpp"

namespace moravel::platform {

double page_zoom(WebViewWindow& window) { return webkit_web_view_get_zoom_level(window.native().web_view); }

void set_page_zoom(WebViewWindow& window, double level) {
  webkit_web_view_set_zoom_level(window.native().web_view, level);
}

}  // namespace moravel::platform
