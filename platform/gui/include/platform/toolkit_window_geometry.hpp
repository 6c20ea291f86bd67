#pragma once
// A real window's geometry, as the toolkit sees it.
#include <memory>

#include "platform/window_geometry.hpp"

namespace moravel::platform {

class WebViewWindow;

// The toolkit's view of `window`. The object may outlive the window: it then reports errors.
std::unique_ptr<WindowGeometry> window_geometry(WebViewWindow& window);

}  // namespace moravel::platform
