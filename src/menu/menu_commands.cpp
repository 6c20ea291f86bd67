/*
 * Turns menu item ids into commands and hands each activation to the module that owns it.
 * build_menu and install_menu_command_handler both need the main window and fail without it. The
 * listener installed by the latter forwards every id to on_menu_command, which looks the id up in
 * a fixed table and ignores unknown ones.
 */
#include <array>
#include <string>
#include <utility>

#include "capture/capture.hpp"
#include "flush/flush.hpp"
#include "lib/page_events.hpp"
#include "logging/log.hpp"
#include "menu/menu.hpp"
#include "platform/opener.hpp"
#include "platform/web_view_window.hpp"
#include "update/update_check.hpp"

namespace moravel {
namespace {

void open_website(const platform::AppHandle& app) {
  // Without a registered opener, the failure is only logged, so a menu activation never reports an
  // error to its caller.
  auto opener = app.service<platform::Opener>();
  if (!opener) {
    log::error(log::target::menu, "could not open the website: {}", "no URL opener is registered");
    return;
  }
  if (auto opened = opener->open_url(std::string(build_config().website_url)); !opened) {
    log::error(log::target::menu, "could not open the website: {}", opened.error().message);
  }
}

}  // namespace

std::optional<MenuCommand> menu_command_for(std::string_view id) noexcept {
  // The declared count of 5 must equal the entries. A missing entry would leave a
  // value-initialized pair, mapping the empty id to Capture.
  static constexpr std::array<std::pair<std::string_view, MenuCommand>, 5> commands{{
      {menu_id_capture, MenuCommand::Capture},
      {menu_id_quit, MenuCommand::Quit},
      {menu_id_reload, MenuCommand::Reload},
      {menu_id_homepage, MenuCommand::Homepage},
      {menu_id_check_updates, MenuCommand::CheckUpdates},
  }};
  for (const auto& [known, command] : commands) {
    // The comparison is exact, so "moravel:menu:Quit" with a capital letter matches nothing.
    if (id == known) return command;
  }
  return std::nullopt;
}

Result<void> build_menu(const platform::AppHandle& app) {
  platform::WebViewWindow* window = app.window(main_window_label);
  if (window == nullptr) return fail("there is no main window to carry the menu");
  return platform::install_menu(*window, application_menu(build_config()));
}

Result<void> install_menu_command_handler(const platform::AppHandle& app) {
  platform::WebViewWindow* window = app.window(main_window_label);
  if (window == nullptr) return fail("there is no main window to carry the menu");
  // The closure copies the handle, so it stays usable after this call returns.
  return platform::set_menu_event_listener(*window, [app](const std::string& id) { on_menu_command(app, id); });
}

void on_menu_command(const platform::AppHandle& app, std::string_view id) {
  const auto command = menu_command_for(id);
  if (!command) return;  // a future item's id, say: nothing to do and nothing to say
  switch (*command) {
    case MenuCommand::Capture: open_capture(app); break;
    case MenuCommand::Quit: request_quit(app); break;
    case MenuCommand::Reload: request_reload(app); break;
    case MenuCommand::Homepage: open_website(app); break;
    // true marks the check as requested by the user, so it always answers, unlike the silent
    // start-up check.
    case MenuCommand::CheckUpdates: start_update_check(app, true); break;
  }
}

}  // namespace moravel
