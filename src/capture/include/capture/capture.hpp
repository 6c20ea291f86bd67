#pragma once
#include <string_view>

#include "platform/application.hpp"
#include "platform/global_shortcut.hpp"

namespace moravel {

// The system-wide capture shortcut; Control with Alt, Shift and the letter O.
inline constexpr std::string_view capture_shortcut = "CmdOrCtrl+Alt+Shift+O";

// Shows the main window, leaves the minimised state and takes the focus. Any thread; failures
// are ignored and nothing is logged.
void show_main_window(const platform::AppHandle& app);

// The capture action: bring the window forward, then "moravel:capture" into the page.
void open_capture(const platform::AppHandle& app);

// Installs the global-shortcut service and grabs the capture shortcut. GUI thread, once, during
// the setup step. Never fails towards the caller: a refusal is logged and capture stays
// available from the menu.
void register_capture_shortcut(const platform::AppHandle& app);

// The service's handler: a press captures, a release does nothing. Runs on the service's thread.
void on_capture_shortcut(const platform::AppHandle& app, const platform::Accelerator& shortcut,
                         platform::ShortcutState state);

}  // namespace moravel
