#pragma once
// Which kind of display the toolkit opened. A few desktop services work differently on each:
// key grabs and window positions exist on X11 and not under a Wayland compositor.
namespace moravel::platform {

enum class DisplayKind { X11, Wayland, Other };

// The default display's kind; GUI thread, once the toolkit is up.
DisplayKind display_kind();

}  // namespace moravel::platform
