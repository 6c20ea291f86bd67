/*
 * Copies a live window's geometry and flags into its saved record, but only for the aspects asked
 * for. The maximised and minimised states are queried first because they gate the rest: while
 * either holds, size and position keep their last saved values, so a record never takes a
 * maximised size or a minimised position. A failing query returns its error at once, and any
 * fields set before it stay updated.
 */
#include "window_state/store.hpp"

namespace moravel::window_state {

Result<void> refresh_saved_state(const platform::WindowGeometry& window, SavedWindowState& record,
                                 WindowAspects aspects) {
  const bool size = aspects.has(WindowAspect::Size);
  const bool position = aspects.has(WindowAspect::Position);
  bool maximized = false;
  bool minimized = false;
  if (size || position || aspects.has(WindowAspect::Maximized)) {
    auto answer = MORAVEL_TRY(window.is_maximized());
    maximized = answer;
  }
  if (size || position) {
    auto answer = MORAVEL_TRY(window.is_minimized());
    minimized = answer;
  }
  if (aspects.has(WindowAspect::Maximized)) record.maximized = maximized;

  // Each flag in turn, stopping at the first query that fails.
  const std::pair<WindowAspect, std::pair<Result<bool> (platform::WindowGeometry::*)() const, bool*>> flags[] = {
      {WindowAspect::Fullscreen, {&platform::WindowGeometry::is_fullscreen, &record.fullscreen}},
      {WindowAspect::Decorations, {&platform::WindowGeometry::is_decorated, &record.decorated}},
      {WindowAspect::Visible, {&platform::WindowGeometry::is_visible, &record.visible}},
  };
  for (const auto& [aspect, query] : flags) {
    if (!aspects.has(aspect)) continue;
    auto answer = MORAVEL_TRY((window.*query.first)());
    *query.second = answer;
  }

  // The flags above are already written; only size and position wait for a normal window.
  if (maximized || minimized) return {};
  if (size) {
    auto inner = MORAVEL_TRY(window.inner_size());
    // A zero width or height keeps the previous size.
    if (inner.width > 0 && inner.height > 0) {
      record.width = inner.width;
      record.height = inner.height;
    }
  }
  if (position) {
    auto outer = MORAVEL_TRY(window.outer_position());
    record.x = outer.x;
    record.y = outer.y;
  }
  return {};
}

}  // namespace moravel::window_state
