#pragma once
// The scripts the shell puts into every document of the web view, at document start and in
// every frame. The relay runs in the bridge's own script world; all others run in the page's
// world and reach the shell through window.__MORAVEL__.invoke.
#include <string>
#include <string_view>

#include "page_bridge/bridge_key.hpp"

namespace moravel::page_bridge {

// DOM events on the frame's window that carry calls and answers between the two worlds, as
// JSON text: {"id", "cmd", "args"} one way, {"id", "ok", "value" | "error"} the other.
inline constexpr std::string_view call_event = "moravel:bridge-call";
inline constexpr std::string_view reply_event = "moravel:bridge-reply";
// The core asks whether the relay listens yet; the relay says so when it starts and when asked.
inline constexpr std::string_view hello_event = "moravel:bridge-hello";
inline constexpr std::string_view ready_event = "moravel:bridge-ready";

// Page world: defines window.__MORAVEL__ = { invoke(command, args) -> Promise, inShell, metadata }.
std::string bridge_core_script(std::string_view window_label);

// Bridge world: relays each call event to `handler_name` with the key, the frame's origin and
// the user's activation, and the answer back as a reply event. A call that gets no answer is
// answered with an error.
std::string bridge_relay_script(const BridgeKey& key, std::string_view handler_name);

// Page world: new-window and Ctrl/Shift link clicks of documents of `opener_origin` (the one
// origin whose open_url calls the shell takes; empty for none) go to the desktop's handlers
// through the bridge. Elsewhere such a click stays a link: the window hands its new-window
// request to the desktop itself.
std::string link_opening_script(std::string_view opener_origin);

// Page world: alert and confirm go through the bridge, which has no dialogs for the page.
std::string dialog_script();

// Page world: Ctrl+Shift+I toggles the web inspector.
std::string inspector_key_script();

// Page world: Ctrl with -, =, +, 0 and Ctrl with the wheel set the zoom, counted from `current`,
// the zoom level the web view has when the document starts.
std::string zoom_keys_script(double current);

// `text` as a JavaScript string literal.
std::string js_string(std::string_view text);

}  // namespace moravel::page_bridge
