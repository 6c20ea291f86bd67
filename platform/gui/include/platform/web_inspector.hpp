#pragma once
// The web inspector of a window's web view (available when the window enables developer
// extras). GUI thread only.
namespace moravel::platform {

class WebViewWindow;

[[nodiscard]] bool web_inspector_open(WebViewWindow& window);

// Opens the inspector when it is closed, closes it when it is open.
void toggle_web_inspector(WebViewWindow& window);

}  // namespace moravel::platform
