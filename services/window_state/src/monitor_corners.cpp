#include "window_state/store.hpp"

namespace moravel::window_state {
namespace {

bool inside(std::int64_t cx, std::int64_t cy, const platform::MonitorArea& m) {
  return m.x <= cx && cx < std::int64_t{m.x} + m.width && m.y <= cy && cy < std::int64_t{m.y} + m.height;
}

}  // namespace

bool any_corner_on_a_monitor(const SavedWindowState& state, const std::vector<platform::MonitorArea>& monitors) {
  // 64-bit: a saved x near the top of the range plus a width must not wrap round.
  const std::int64_t left = state.x;
  const std::int64_t top = state.y;
  const std::int64_t right = left + state.width;
  const std::int64_t bottom = top + state.height;
  for (const auto& monitor : monitors) {
    if (inside(left, top, monitor) || inside(right, top, monitor) || inside(left, bottom, monitor) ||
        inside(right, bottom, monitor)) {
      return true;
    }
  }
  return false;
}

}  // namespace moravel::window_state
