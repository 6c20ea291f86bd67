#pragma once
// The window-state store: every window's record in memory, applied when the window is created,
// kept current by the window's moves and resizes, written to the state file at the final exit.
// GUI thread, apart from the locking that the record map does for itself.
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.hpp"
#include "platform/window_geometry.hpp"
#include "window_state/saved_window_state.hpp"

namespace moravel::window_state {

// Held for the whole of a restore. Move and resize events only try it and are dropped when a
// restore holds it: they describe our own requests, not the user's. Always taken before the
// store's record lock.
std::mutex& restore_in_progress();

// Whether some monitor contains at least one corner of the record's rectangle, a corner lying on
// a monitor when mx <= cx < mx + mw and my <= cy < my + mh.
bool any_corner_on_a_monitor(const SavedWindowState& state, const std::vector<platform::MonitorArea>& monitors);

// Brings `record` up to date with the window for the selected aspects. Size and position are
// left alone while the window is maximised or minimised, so that they keep the normal geometry.
// The first failing query ends the refresh; what was stored before it stays.
Result<void> refresh_saved_state(const platform::WindowGeometry& window, SavedWindowState& record,
                                 WindowAspects aspects);

class WindowStateStore {
 public:
  WindowStateStore(std::optional<std::filesystem::path> file, SavedStates states,
                   WindowAspects aspects = WindowAspects::all());

  // Reads <configuration home>/<app id>/.window-state.json; anything wrong with it means an empty
  // store.
  static std::shared_ptr<WindowStateStore> start(std::string_view app_id);

  // A new window: its record is applied (or taken from it), then its moves and resizes are
  // followed. The store keeps `window` for the rest of the run.
  void attach(std::unique_ptr<platform::WindowGeometry> window);

  // The window manager or the user asked to close the window: take its state while it is there.
  void close_requested(std::string_view label);

  // The final exit: refresh the records of the windows that still exist and replace the file.
  // Nothing is written when a refresh fails; every failure is dropped.
  void save_window_states() noexcept;

  // The steps above, open to tests.
  Result<void> restore_window_state(platform::WindowGeometry& window);
  void window_resized(const platform::WindowGeometry& window, platform::PixelSize size);
  void window_moved(const platform::WindowGeometry& window, platform::PixelPosition position);
  [[nodiscard]] SavedStates states() const;

 private:
  Result<void> save_locked();

  const std::optional<std::filesystem::path> file_;
  const WindowAspects aspects_;
  mutable std::mutex states_mutex_;
  SavedStates states_;  // guarded by states_mutex_
  std::map<std::string, std::unique_ptr<platform::WindowGeometry>, std::less<>> windows_;
};

}  // namespace moravel::window_state
