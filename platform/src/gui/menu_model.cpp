/*
 * Checks a menu description before it is built, and turns labels that use '&' access-key marks
 * into the toolkit's underscore form. validate_menu stops at the first fault it finds and returns
 * that message. standard_label and about_label give marked text, which mnemonic_label then
 * converts.
 */
#include <fmt/format.h>

#include "platform/menu.hpp"

namespace moravel::platform {
namespace {

// Only custom and About items carry fields to check, so standard items always pass. The submenu
// label names where a fault is.
Result<void> validate_item(const MenuItem& item, std::string_view submenu) {
  if (const auto* custom = std::get_if<CustomMenuItem>(&item)) {
    if (custom->id.empty()) return fail(fmt::format("a custom item in \"{}\" has no id", submenu));
    if (custom->label.empty()) return fail(fmt::format("the menu item \"{}\" has no label", custom->id));
  }
  if (const auto* about = std::get_if<AboutMenuItem>(&item); about != nullptr && about->metadata.name.empty()) {
    return fail(fmt::format("the About item in \"{}\" names no program", submenu));
  }
  return {};
}

}  // namespace

std::string_view standard_label(StandardMenuItem item) noexcept {
  switch (item) {
    case StandardMenuItem::Undo: return "Undo";
    case StandardMenuItem::Redo: return "Redo";
    case StandardMenuItem::Cut: return "Cu&t";
    case StandardMenuItem::Copy: return "&Copy";
    case StandardMenuItem::Paste: return "&Paste";
    case StandardMenuItem::SelectAll: return "Select &All";
    case StandardMenuItem::Minimize: return "&Minimize";
    case StandardMenuItem::Maximize: return "Ma&ximize";
    case StandardMenuItem::CloseWindow: return "C&lose Window";
    // A separator has no label, so it and any value outside the listed cases get an empty view.
    case StandardMenuItem::Separator: break;
  }
  return "";
}

std::string_view about_label() noexcept { return "&About"; }

// Example: "Cu&t" gives "Cu_t", "A&&B" gives "A&B", "a_b" gives "a__b" and "&_" gives "__". A
// trailing '&' is kept as it is, because no character follows it.
std::string mnemonic_label(std::string_view label) {
  std::string out;
  out.reserve(label.size() + 2);
  for (std::size_t i = 0; i < label.size(); ++i) {
    const char c = label[i];
    if (c == '_') {
      out += "__";  // the toolkit's own mark, doubled to stay literal
    } else if (c == '&' && i + 1 < label.size()) {
      const char next = label[++i];
      if (next == '&') {
        out += '&';
      } else if (next == '_') {
        out += "__";  // an underscore cannot carry the mark
      } else {
        out += '_';
        out += next;
      }
    } else {
      out += c;
    }
  }
  return out;
}

Result<void> validate_menu(const Menu& menu) {
  for (const Submenu& submenu : menu.submenus) {
    if (submenu.label.empty()) return fail("a submenu has no label");
    for (const MenuItem& item : submenu.items) {
      if (auto valid = validate_item(item, submenu.label); !valid) return valid;
    }
  }
  return {};
}

}  // namespace moravel::platform
