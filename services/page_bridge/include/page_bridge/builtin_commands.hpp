#pragma once
// The bridge's own commands: opening a URL in the desktop's handler, the web inspector toggle
// and the page zoom. The effects are given as functions, so the decoding and the rules test
// without a desktop.
#include <functional>
#include <string>

#include "page_bridge/command_call.hpp"
#include "platform/result.hpp"

namespace moravel::page_bridge {

// Zoom levels the page may ask for; anything outside is brought to the nearest bound.
inline constexpr double min_zoom = 0.2;
inline constexpr double max_zoom = 10.0;

// `user_action`: the call came with the user's activation (CommandCall::user_activation).
using OpenUrl = std::function<Result<void>(const std::string& url, bool user_action)>;
using ToggleInspector = std::function<void()>;
using SetZoom = std::function<void(double level)>;

// "plugin:opener|open_url": `url` (string) and optional `with` (string). Needs the scope of the
// permission that allowed the call; without one nothing is opened.
CommandHandler open_url_handler(OpenUrl open);

// "plugin:webview|internal_toggle_devtools": no arguments, answers null.
CommandHandler toggle_inspector_handler(ToggleInspector toggle);

// "plugin:webview|set_webview_zoom": `value` (number), clamped to [min_zoom, max_zoom].
CommandHandler set_zoom_handler(SetZoom set);

}  // namespace moravel::page_bridge
