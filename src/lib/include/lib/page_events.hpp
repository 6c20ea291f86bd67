#pragma once
// The shell's only way into the page: DOM events dispatched on its `window`.
#include <string_view>

#include "platform/application.hpp"

namespace moravel {

inline constexpr std::string_view main_window_label = "main";

inline constexpr std::string_view page_event_quit = "moravel:quit";
inline constexpr std::string_view page_event_reload = "moravel:reload";
inline constexpr std::string_view page_event_capture = "moravel:capture";

// Evaluates "window.dispatchEvent(new Event('<name>'))" in the main web view, fire-and-forget.
// Any thread. Does nothing when there is no main window.
void dispatch_page_event(const platform::AppHandle& app, std::string_view name);

// Reloads the main web view's current page. Any thread.
void reload_main_view(const platform::AppHandle& app);

}  // namespace moravel
