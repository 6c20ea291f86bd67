/*
 * Tells which windowing system the default GDK display uses, returning Other when there is no
 * display or it is neither X11 nor a Wayland build's display.
 */
#include "platform/display_kind.hpp"

#include <gdk/gdk.h>
#include <gdk/gdkx.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

namespace moravel::platform {

DisplayKind display_kind() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return DisplayKind::Other;
  if (GDK_IS_X11_DISPLAY(display)) return DisplayKind::X11;
#ifdef GDK_WINDOWING_WAYLAND
  if (GDK_IS_WAYLAND_DISPLAY(display)) return DisplayKind::Wayland;
#endif
  return DisplayKind::Other;
}

}  // namespace moravel::platform
