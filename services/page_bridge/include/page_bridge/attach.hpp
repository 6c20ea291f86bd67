#pragma once
// Puts the page bridge into a window: the bridge key, the permission table for the app, the
// transport and page scripts, and the bridge's own commands (opening URLs, the web inspector,
// the page zoom) next to those of `features`. GUI thread, before the window loads its page.
#include <string_view>
#include <vector>

#include "page_bridge/bridge_feature.hpp"
#include "page_bridge/builtin_commands.hpp"
#include "platform/result.hpp"

namespace moravel::platform {
class WebViewWindow;
}

namespace moravel::page_bridge {

// `open_url` is where the page's open_url calls go once the scope allows them: the shell's one
// way to the desktop's default handler, with its limits.
Result<void> attach_page_bridge(platform::WebViewWindow& window, std::string_view app_url,
                                std::vector<BridgeFeature> features, OpenUrl open_url);

}  // namespace moravel::page_bridge
