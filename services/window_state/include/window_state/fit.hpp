#pragma once
// A restored window fits the monitor it opens on: a record saved on a larger monitor, or at
// another scale, does not open a window larger than the screen, and on a desktop that lets the
// shell place its window the title bar stays within reach.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/window_geometry.hpp"
#include "window_state/saved_window_state.hpp"

namespace moravel::window_state {

// How much of the title bar must lie on the work area for the user to take hold of it, in
// logical pixels: this far below its top edge, and this wide (or the window's whole width).
inline constexpr std::uint32_t title_bar_grip = 48;

struct RestoredGeometry {
  platform::PixelSize size;
  std::optional<platform::PixelPosition> position;  // none: the desktop places the window
  friend bool operator==(const RestoredGeometry&, const RestoredGeometry&) = default;
};

// The monitor the window opens on. Placed at `where` (the saved rectangle lies on a monitor and
// the desktop lets the shell place windows): the monitor that holds the most of the rectangle
// there, else the most of the saved rectangle. Otherwise the desktop places the window, and a
// desktop places a new window on its primary monitor, or the first. Nothing without monitors.
std::optional<std::size_t> opening_monitor(const SavedWindowState& saved, std::optional<platform::PixelPosition> where,
                                           const std::vector<platform::Monitor>& monitors);

// Whether the title bar of a window whose frame starts at `position` can be taken hold of.
bool title_bar_in_reach(platform::PixelPosition position, platform::PixelSize size, const platform::Monitor& monitor);

// The size and place to restore `saved` at: the size no larger than the work area of the
// monitor the window opens on, less `own_frame` (what the window draws around its inner size
// itself), and, with `positioned`, the saved position (the one before maximising for a maximised
// record) when the saved rectangle lies on a monitor, moved onto the work area when the size had
// to shrink or the title bar would be out of reach there.
RestoredGeometry fit_restored_window(const SavedWindowState& saved, const std::vector<platform::Monitor>& monitors,
                                     bool positioned, platform::PixelSize own_frame = {});

}  // namespace moravel::window_state
