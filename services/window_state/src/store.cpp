#include "window_state/store.hpp"

#include "window_state/fit.hpp"
#include "window_state/state_file.hpp"

namespace moravel::window_state {
namespace {

using platform::WindowGeometry;

WindowAspects aspects_of(const WindowGeometry& window, WindowAspects wanted) {
  return aspects_for_window(wanted, window.has_desktop_position());
}

// A query that fails counts as "no" for the event handlers.
bool yes(const Result<bool>& answer) { return answer && *answer; }

Result<void> apply(WindowGeometry& window, const SavedWindowState& saved, WindowAspects aspects) {
  if (aspects.has(WindowAspect::Decorations)) MORAVEL_TRY(window.set_decorations(saved.decorated));
  const bool position = aspects.has(WindowAspect::Position);
  const bool size = aspects.has(WindowAspect::Size);
  if (position || size) {
    // A rectangle on no connected monitor (one that was unplugged, say) keeps the window where
    // it was placed; the rest of the record still applies. Whatever the record says, the window
    // opens no larger than the monitor it opens on, with its title bar in reach.
    auto monitors = MORAVEL_TRY(window.monitors());
    auto frame = MORAVEL_TRY(window.own_frame());
    const RestoredGeometry fitted = fit_restored_window(saved, monitors, position, frame);
    if (position && fitted.position) MORAVEL_TRY(window.set_outer_position(*fitted.position));
    if (size) MORAVEL_TRY(window.set_inner_size(fitted.size));
  }
  if (aspects.has(WindowAspect::Maximized) && saved.maximized) MORAVEL_TRY(window.maximize());
  if (aspects.has(WindowAspect::Fullscreen)) MORAVEL_TRY(window.set_fullscreen(saved.fullscreen));
  if (aspects.has(WindowAspect::Visible) && saved.visible) {
    MORAVEL_TRY(window.show());
    MORAVEL_TRY(window.focus());
  }
  return {};
}

// The record of a window seen for the first time, taken as it stands: unlike a refresh this
// stores whatever size it has and does not care whether it is maximised.
Result<SavedWindowState> take(const WindowGeometry& window, WindowAspects aspects) {
  SavedWindowState state;
  if (aspects.has(WindowAspect::Size)) {
    auto size = MORAVEL_TRY(window.inner_size());
    state.width = size.width;
    state.height = size.height;
  }
  if (aspects.has(WindowAspect::Position)) {
    auto position = MORAVEL_TRY(window.outer_position());
    state.x = position.x;
    state.y = position.y;
  }
  const std::pair<WindowAspect, std::pair<Result<bool> (WindowGeometry::*)() const, bool*>> flags[] = {
      {WindowAspect::Maximized, {&WindowGeometry::is_maximized, &state.maximized}},
      {WindowAspect::Visible, {&WindowGeometry::is_visible, &state.visible}},
      {WindowAspect::Decorations, {&WindowGeometry::is_decorated, &state.decorated}},
      {WindowAspect::Fullscreen, {&WindowGeometry::is_fullscreen, &state.fullscreen}},
  };
  for (const auto& [aspect, query] : flags) {
    if (!aspects.has(aspect)) continue;
    auto answer = MORAVEL_TRY((window.*query.first)());
    *query.second = answer;
  }
  return state;
}

}  // namespace

std::mutex& restore_in_progress() {
  static std::mutex restoring;
  return restoring;
}

WindowStateStore::WindowStateStore(std::optional<std::filesystem::path> file, SavedStates states, WindowAspects aspects)
    : file_(std::move(file)), aspects_(aspects), states_(std::move(states)) {}

std::shared_ptr<WindowStateStore> WindowStateStore::start(std::string_view app_id) {
  auto file = state_file_path(app_id);
  SavedStates states = file ? read_state_file(*file) : SavedStates{};
  return std::make_shared<WindowStateStore>(std::move(file), std::move(states));
}

Result<void> WindowStateStore::restore_window_state(WindowGeometry& window) {
  std::lock_guard restoring(restore_in_progress());
  std::lock_guard lock(states_mutex_);
  const auto found = states_.find(window.label());
  const WindowAspects aspects = aspects_of(window, aspects_);
  if (found != states_.end() && !found->second.is_empty()) return apply(window, found->second, aspects);

  auto taken = MORAVEL_TRY(take(window, aspects));
  states_[window.label()] = taken;
  if (aspects.has(WindowAspect::Visible)) {
    MORAVEL_TRY(window.show());
    MORAVEL_TRY(window.focus());
  }
  return {};
}

void WindowStateStore::attach(std::unique_ptr<WindowGeometry> window) {
  // A failed restore leaves the window as it was placed; there is no one to tell.
  (void)restore_window_state(*window);
  {
    std::lock_guard lock(states_mutex_);
    states_.try_emplace(window->label());
  }
  WindowGeometry* followed = window.get();
  // The store owns the window object, whose destruction stops these callbacks.
  followed->follow({
      .resized = [this, followed](platform::PixelSize size) { window_resized(*followed, size); },
      .moved = [this, followed](platform::PixelPosition position) { window_moved(*followed, position); },
  });
  windows_[window->label()] = std::move(window);
}

void WindowStateStore::window_resized(const WindowGeometry& window, platform::PixelSize size) {
  if (!aspects_of(window, aspects_).has(WindowAspect::Size)) return;
  std::unique_lock restoring(restore_in_progress(), std::try_to_lock);
  if (!restoring.owns_lock()) return;
  // A maximised or minimised size is not the window's own; it would be wrong to restore it.
  if (yes(window.is_maximized()) || yes(window.is_minimized())) return;
  std::lock_guard lock(states_mutex_);
  SavedWindowState& record = states_[window.label()];
  record.width = size.width;
  record.height = size.height;
}

void WindowStateStore::window_moved(const WindowGeometry& window, platform::PixelPosition position) {
  if (!aspects_of(window, aspects_).has(WindowAspect::Position)) return;
  std::unique_lock restoring(restore_in_progress(), std::try_to_lock);
  if (!restoring.owns_lock()) return;
  // Maximising moves the window too; prev then keeps where it stood before, for the next restore.
  if (yes(window.is_minimized())) return;
  std::lock_guard lock(states_mutex_);
  SavedWindowState& record = states_[window.label()];
  record.prev_x = record.x;
  record.prev_y = record.y;
  record.x = position.x;
  record.y = position.y;
}

void WindowStateStore::close_requested(std::string_view label) {
  const auto window = windows_.find(label);
  if (window == windows_.end() || !window->second->exists()) return;
  // A move just before the close is still settling; it belongs in the record before the refresh.
  window->second->report_pending();
  std::lock_guard lock(states_mutex_);
  (void)refresh_saved_state(*window->second, states_[std::string(label)], aspects_of(*window->second, aspects_));
}

void WindowStateStore::save_window_states() noexcept {
  try {
    // The loop has ended: a move still settling is reported now or never.
    for (auto& [label, window] : windows_) {
      if (window->exists()) window->report_pending();
    }
    std::lock_guard lock(states_mutex_);
    (void)save_locked();
  } catch (...) {
    // The exit goes on whatever happened to the file.
  }
}

Result<void> WindowStateStore::save_locked() {
  if (!file_) return fail("no configuration directory");
  for (auto& [label, record] : states_) {
    const auto window = windows_.find(label);
    if (window == windows_.end() || !window->second->exists()) continue;
    MORAVEL_TRY(refresh_saved_state(*window->second, record, aspects_of(*window->second, aspects_)));
  }
  return write_state_file(*file_, serialize_states(states_));
}

SavedStates WindowStateStore::states() const {
  std::lock_guard lock(states_mutex_);
  return states_;
}

}  // namespace moravel::window_state
