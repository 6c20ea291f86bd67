#pragma once
// The application menu: File, Edit, View, Window and Help on a bar at the top of the main
// window, and the handler that gives each of the shell's own commands to the module that owns it.
#include <optional>
#include <string_view>

#include "lib/build_config.hpp"
#include "platform/application.hpp"
#include "platform/menu.hpp"
#include "platform/result.hpp"

namespace moravel {

inline constexpr std::string_view menu_id_capture = "moravel:menu:capture";
inline constexpr std::string_view menu_id_quit = "moravel:menu:quit";
inline constexpr std::string_view menu_id_reload = "moravel:menu:reload";
inline constexpr std::string_view menu_id_homepage = "moravel:menu:homepage";
inline constexpr std::string_view menu_id_check_updates = "moravel:menu:check-updates";

enum class MenuCommand { Capture, Quit, Reload, Homepage, CheckUpdates };

// The command behind an item id; ids match exactly, byte for byte. Nothing for any other id.
std::optional<MenuCommand> menu_command_for(std::string_view id) noexcept;

// The whole menu tree, from the build-time configuration.
platform::Menu application_menu(const BuildConfig& config);

// Builds the tree and installs it on the main window's bar. GUI thread, once, after the main
// window exists. A failure here is fatal to the setup step.
Result<void> build_menu(const platform::AppHandle& app);

// Makes on_menu_command the listener for the main window's menu. GUI thread.
Result<void> install_menu_command_handler(const platform::AppHandle& app);

// One activation of one of the shell's own items. GUI thread; never fails towards the caller.
void on_menu_command(const platform::AppHandle& app, std::string_view id);

}  // namespace moravel
