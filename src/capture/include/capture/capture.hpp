#pragma once
#include <string>
#include <string_view>

#include "platform/application.hpp"
#include "platform/display_kind.hpp"
#include "platform/global_shortcut.hpp"

namespace moravel {

// The system-wide capture shortcut; Control with Alt, Shift and the letter O.
inline constexpr std::string_view capture_shortcut = "CmdOrCtrl+Alt+Shift+O";

// The capture shortcut's id in the desktop portal's shortcut session.
inline constexpr std::string_view portal_shortcut_id = "capture";

// How the capture shortcut reaches the desktop: a key grab on the X display, or a binding the
// desktop portal holds for us.
enum class ShortcutBackend { DisplayGrab, Portal };
ShortcutBackend shortcut_backend_for(platform::DisplayKind display);

// Shows the main window, leaves the minimised state and takes the focus. Any thread; failures
// are ignored and nothing is logged. An activation token from whoever asked (a later launch, the
// desktop's shortcut service) lets a Wayland compositor hand over the focus; one that is not fit
// for the toolkit (see activation_token.hpp) is dropped with a warning.
void show_main_window(const platform::AppHandle& app, std::string activation_token = {});

// The capture action: bring the window forward, then "moravel:capture" into the page.
void open_capture(const platform::AppHandle& app, std::string activation_token = {});

// Installs the global-shortcut service and grabs the capture shortcut: on the X display, or
// through the desktop portal in a Wayland session. GUI thread, once, during the setup step.
// Never fails towards the caller: a refusal is logged and capture stays available from the menu.
void register_capture_shortcut(const platform::AppHandle& app);

// The service's handler: a press captures, a release does nothing. Runs on the service's thread.
void on_capture_shortcut(const platform::AppHandle& app, const platform::Accelerator& shortcut,
                         platform::ShortcutState state);

}  // namespace moravel
