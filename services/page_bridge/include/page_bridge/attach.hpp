#pragma once
// Puts the page bridge into a window: the bridge key, the permission table for the app, the
// transport and page scripts, and the bridge's own commands (opening URLs, the web inspector,
// the page zoom) next to those of `features`. GUI thread, before the window loads its page.
#include <string_view>
#include <vector>

#include "page_bridge/bridge_feature.hpp"
#include "platform/application.hpp"
#include "platform/result.hpp"

namespace moravel::platform {
class WebViewWindow;
}

namespace moravel::page_bridge {

Result<void> attach_page_bridge(const platform::AppHandle& app, platform::WebViewWindow& window,
                                std::string_view app_url, std::vector<BridgeFeature> features);

}  // namespace moravel::page_bridge
