#include "window_state/fit.hpp"

#include <algorithm>

#include "window_state/store.hpp"

namespace moravel::window_state {
namespace {

using platform::Monitor;
using platform::MonitorArea;
using platform::PixelPosition;
using platform::PixelSize;

// 64-bit throughout: saved numbers come from a file and may sit at the ends of their ranges.
struct Span {
  std::int64_t begin;
  std::int64_t end;
};

std::int64_t overlap(Span a, Span b) {
  return std::max<std::int64_t>(0, std::min(a.end, b.end) - std::max(a.begin, b.begin));
}

Span horizontal(const MonitorArea& area) { return {area.x, std::int64_t{area.x} + area.width}; }
Span vertical(const MonitorArea& area) { return {area.y, std::int64_t{area.y} + area.height}; }

std::int64_t shared_area(PixelPosition where, PixelSize size, const MonitorArea& area) {
  return overlap({where.x, std::int64_t{where.x} + size.width}, horizontal(area)) *
         overlap({where.y, std::int64_t{where.y} + size.height}, vertical(area));
}

std::optional<std::size_t> most_shared(PixelPosition where, PixelSize size, const std::vector<Monitor>& monitors) {
  std::optional<std::size_t> best;
  std::int64_t best_area = 0;
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const std::int64_t area = shared_area(where, size, monitors[i].area);
    if (area > best_area) {
      best = i;
      best_area = area;
    }
  }
  return best;
}

// Into [begin, end - length], or begin when the length does not fit.
std::int32_t clamp_start(std::int32_t start, std::uint32_t length, Span room) {
  const std::int64_t last = std::max(room.begin, room.end - std::int64_t{length});
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(start, room.begin, last));
}

// No more than the room less the frame, but never nothing: a frame as large as the room leaves
// the window its minimum size, whatever the toolkit makes of 1.
std::uint32_t at_most(std::uint32_t wanted, std::uint32_t room, std::uint32_t frame) {
  if (room == 0) return wanted;
  return std::min(wanted, room > frame ? room - frame : 1);
}

}  // namespace

std::optional<std::size_t> opening_monitor(const SavedWindowState& saved, std::optional<PixelPosition> where,
                                           const std::vector<Monitor>& monitors) {
  if (monitors.empty()) return std::nullopt;
  const PixelSize size{saved.width, saved.height};
  if (where) {
    if (auto placed = most_shared(*where, size, monitors)) return placed;
    if (auto saved_on = most_shared({saved.x, saved.y}, size, monitors)) return saved_on;
  }
  const auto primary = std::find_if(monitors.begin(), monitors.end(), [](const Monitor& m) { return m.primary; });
  return primary == monitors.end() ? 0 : static_cast<std::size_t>(primary - monitors.begin());
}

bool title_bar_in_reach(PixelPosition position, PixelSize size, const Monitor& monitor) {
  const std::int64_t grip = std::int64_t{title_bar_grip} * std::max<std::uint32_t>(1, monitor.scale);
  const Span rows = vertical(monitor.work_area);
  const Span columns = horizontal(monitor.work_area);
  const bool top_in_reach = rows.begin <= position.y && position.y + grip <= rows.end;
  const std::int64_t visible = overlap({position.x, std::int64_t{position.x} + size.width}, columns);
  return top_in_reach && visible >= std::min<std::int64_t>(grip, size.width);
}

RestoredGeometry fit_restored_window(const SavedWindowState& saved, const std::vector<Monitor>& monitors,
                                     bool positioned, PixelSize own_frame) {
  std::vector<MonitorArea> areas;
  for (const Monitor& monitor : monitors) areas.push_back(monitor.area);
  std::optional<PixelPosition> where;
  if (positioned && any_corner_on_a_monitor(saved, areas)) {
    where = saved.maximized ? PixelPosition{saved.prev_x, saved.prev_y} : PixelPosition{saved.x, saved.y};
  }
  RestoredGeometry fitted{{saved.width, saved.height}, where};
  const auto index = opening_monitor(saved, where, monitors);
  if (!index) return fitted;
  const Monitor& monitor = monitors[*index];
  fitted.size = {at_most(saved.width, monitor.work_area.width, own_frame.width),
                 at_most(saved.height, monitor.work_area.height, own_frame.height)};
  // A window that had to shrink no longer has the geometry it was saved with: all of it goes on
  // the monitor, as does one whose title bar the user could not take hold of.
  const bool shrunk = fitted.size != PixelSize{saved.width, saved.height};
  if (where && (shrunk || !title_bar_in_reach(*where, fitted.size, monitor))) {
    fitted.position = PixelPosition{clamp_start(where->x, fitted.size.width, horizontal(monitor.work_area)),
                                    clamp_start(where->y, fitted.size.height, vertical(monitor.work_area))};
  }
  return fitted;
}

}  // namespace moravel::window_state
