#pragma once
// A shortcut in the desktop portal's trigger syntax. Plain text: the shortcut's owner picks it
// without the bus in sight.
#include <string>

#include "platform/menu_accelerator.hpp"

namespace moravel::platform::portal {

// The trigger in the portal's shortcut syntax: modifiers in upper case, then the key's name as
// a keysym, "CTRL+ALT+SHIFT+o" for Ctrl+Alt+Shift+O.
std::string portal_trigger(const Accelerator& accelerator);

}  // namespace moravel::platform::portal
