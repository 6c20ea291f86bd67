#pragma once
// Accelerator texts such as "CmdOrCtrl+Alt+Shift+O": modifier names and one key joined by "+".
// The menu bar and the global-shortcut service read the same texts. No toolkit here.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace moravel::platform {

enum class Modifier : std::uint8_t { Shift = 1U << 0U, Control = 1U << 1U, Alt = 1U << 2U };

struct Accelerator {
  std::uint8_t modifiers = 0;  // a set of Modifier bits
  char key = 0;                // an upper-case letter A-Z or a digit 0-9

  [[nodiscard]] bool has(Modifier modifier) const noexcept {
    return (modifiers & static_cast<std::uint8_t>(modifier)) != 0;
  }
  friend bool operator==(const Accelerator&, const Accelerator&) = default;
};

// Tokens are separated by "+"; blanks around a token are ignored and names are compared without
// regard to case. Every token but the last names a modifier: "Shift", "Alt" or "Option", and
// "Ctrl", "Control", "CmdOrCtrl", "CmdOrControl", "CommandOrCtrl" or "CommandOrControl", which
// all mean the Control key here. The last token names the key: a single letter or digit.
Result<Accelerator> parse_accelerator(std::string_view text);

// The canonical text of an accelerator, for messages: "Ctrl+Alt+Shift+O".
std::string accelerator_text(const Accelerator& accelerator);

}  // namespace moravel::platform
