#pragma once
// The zoom level of a window's web view: 1 is unzoomed. It applies to the page's whole content
// and stays when the view loads another document. GUI thread only.
namespace moravel::platform {

class WebViewWindow;

[[nodiscard]] double page_zoom(WebViewWindow& window);
void set_page_zoom(WebViewWindow& window, double level);

}  // namespace moravel::platform
