#include <string>

#include "menu/menu.hpp"

namespace moravel {
namespace {

using platform::CustomMenuItem;
using platform::StandardMenuItem;

CustomMenuItem custom(std::string_view id, std::string label, std::optional<std::string> accelerator = std::nullopt) {
  return CustomMenuItem{std::string(id), std::move(label), true, std::move(accelerator)};
}

platform::AboutMetadata about_metadata(const BuildConfig& config) {
  // The four strings are copied out of the configuration, so the metadata does not depend on how
  // long the configuration's views stay valid.
  return {std::string(config.product_name), std::string(config.version), std::string(config.copyright),
          std::string(config.website_url)};
}

}  // namespace

platform::Menu application_menu(const BuildConfig& config) {
  const std::string product(config.product_name);
  // Example: with the product name "Moravel", File shows "Quit Moravel" bound to CmdOrCtrl+Q.
  platform::Submenu file{"File",
                         true,
                         {custom(menu_id_capture, "Capture a Thought", "CmdOrCtrl+Alt+Shift+O"),
                          StandardMenuItem::Separator, custom(menu_id_quit, "Quit " + product, "CmdOrCtrl+Q")}};
  platform::Submenu edit{
      "Edit",
      true,
      {StandardMenuItem::Undo, StandardMenuItem::Redo, StandardMenuItem::Separator, StandardMenuItem::Cut,
       StandardMenuItem::Copy, StandardMenuItem::Paste, StandardMenuItem::SelectAll}};
  platform::Submenu view{"View", true, {custom(menu_id_reload, "Reload", "CmdOrCtrl+R")}};
  platform::Submenu window{"Window",
                           true,
                           {StandardMenuItem::Minimize, StandardMenuItem::Maximize, StandardMenuItem::Separator,
                            StandardMenuItem::CloseWindow}};
  platform::Submenu help{
      "Help",
      true,
      {custom(menu_id_homepage, product + " Website"), custom(menu_id_check_updates, "Check for Updates\u2026"),
       StandardMenuItem::Separator, platform::AboutMenuItem{about_metadata(config)}}};
  // The bar order is the order of this list: File, Edit, View, Window, Help.
  return platform::Menu{{std::move(file), std::move(edit), std::move(view), std::move(window), std::move(help)}};
}

}  // namespace moravel
