#pragma once
// The menu service: a window's menu bar described as plain data, built once and never changed.
// Custom items report their id to one listener; standard items act on their own. GUI thread.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/about.hpp"
#include "platform/result.hpp"

namespace moravel::platform {

class WebViewWindow;

struct CustomMenuItem {
  std::string id;  // reported to the listener on every activation
  std::string label;
  bool enabled = true;
  // Accelerator text ("CmdOrCtrl+Q"); one that does not parse leaves the item without one.
  std::optional<std::string> accelerator;
};

// Ready-made items. Undo, Redo, Minimize, Maximize and Close Window are shown disabled; Cut,
// Copy, Paste and Select All run the web view's editing command when chosen from the menu and
// show their usual keys without taking them, so those keys keep reaching the page.
enum class StandardMenuItem { Undo, Redo, Cut, Copy, Paste, SelectAll, Minimize, Maximize, CloseWindow, Separator };

struct AboutMenuItem {
  AboutMetadata metadata;
};

using MenuItem = std::variant<CustomMenuItem, StandardMenuItem, AboutMenuItem>;

struct Submenu {
  std::string label;
  bool enabled = true;
  std::vector<MenuItem> items;
};

struct Menu {
  std::vector<Submenu> submenus;
};

// The label a standard item carries, "&" marking its access key ("Cu&t"); empty for a separator.
std::string_view standard_label(StandardMenuItem item) noexcept;
std::string_view about_label() noexcept;

// Turns "&" access-key marks into the toolkit's mnemonic marks: "&x" marks x, "&&" is a literal
// "&", and an underscore stays an underscore.
std::string mnemonic_label(std::string_view label);

// Checks what install_menu would refuse, without a toolkit: a submenu without a label, a custom
// item without an id or a label, an About item without a name.
Result<void> validate_menu(const Menu& menu);

// A window's before-show hook: puts an empty menu bar at the top of the window, so that the
// window is laid out with its bar from its first frame.
void attach_menu_bar(WebViewWindow& window);

// Fills the window's bar with `menu`. Fails when the window has no bar, already has a menu, or
// an item cannot be created (an empty id or label).
Result<void> install_menu(WebViewWindow& window, const Menu& menu);

// The one listener for the window's custom items, called on the GUI thread with the item's id
// whether it was chosen with the mouse, the keyboard or its accelerator.
using MenuEventListener = std::function<void(const std::string& id)>;
Result<void> set_menu_event_listener(WebViewWindow& window, MenuEventListener listener);

}  // namespace moravel::platform
