#include "platform/portal/shortcut_trigger.hpp"

#include <cctype>

namespace moravel::platform::portal {

std::string portal_trigger(const Accelerator& accelerator) {
  std::string trigger;
  if (accelerator.has(Modifier::Control)) trigger += "CTRL+";
  if (accelerator.has(Modifier::Alt)) trigger += "ALT+";
  if (accelerator.has(Modifier::Shift)) trigger += "SHIFT+";
  // Letter keysyms are named by the lower-case letter; digits by themselves.
  trigger += static_cast<char>(std::tolower(static_cast<unsigned char>(accelerator.key)));
  return trigger;
}

}  // namespace moravel::platform::portal
