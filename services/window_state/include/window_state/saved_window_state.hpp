#pragma once
// One window's remembered geometry and look, and which parts of it the shell remembers.
#include <cstdint>
#include <map>
#include <string>

namespace moravel::window_state {

// Which aspects of a window are remembered and restored; the shell uses all of them.
enum class WindowAspect : std::uint32_t {
  Size = 1,
  Position = 2,
  Maximized = 4,
  Visible = 8,
  Decorations = 16,
  Fullscreen = 32,
};

class WindowAspects {
 public:
  constexpr WindowAspects() = default;
  constexpr explicit WindowAspects(std::uint32_t bits) : bits_(bits) {}
  static constexpr WindowAspects all() { return WindowAspects(63); }

  [[nodiscard]] constexpr bool has(WindowAspect aspect) const {
    return (bits_ & static_cast<std::uint32_t>(aspect)) != 0;
  }
  [[nodiscard]] constexpr std::uint32_t bits() const { return bits_; }
  [[nodiscard]] constexpr WindowAspects without(WindowAspect aspect) const {
    return WindowAspects(bits_ & ~static_cast<std::uint32_t>(aspect));
  }

 private:
  std::uint32_t bits_ = 0;
};

// The aspects that apply to one window. Where the desktop keeps window positions to itself (a
// Wayland session), a position read from the window means nothing and a requested one is
// ignored: position is then neither applied nor followed nor refreshed, so the record keeps the
// position it was read with and the file's format stays the same.
[[nodiscard]] constexpr WindowAspects aspects_for_window(WindowAspects wanted, bool has_desktop_position) {
  return has_desktop_position ? wanted : wanted.without(WindowAspect::Position);
}

// Pixels are physical (device) pixels; positions are in the desktop's coordinate space.
struct SavedWindowState {
  std::uint32_t width = 0;  // inner (content) size
  std::uint32_t height = 0;
  std::int32_t x = 0;  // top-left corner of the outer frame
  std::int32_t y = 0;
  std::int32_t prev_x = 0;  // x, y before the most recent move
  std::int32_t prev_y = 0;
  bool maximized = false;
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;

  friend bool operator==(const SavedWindowState&, const SavedWindowState&) = default;

  // The record of a window nothing is known about; saving it counts as saving nothing.
  [[nodiscard]] bool is_empty() const { return *this == SavedWindowState{}; }
};

// Window label to record.
using SavedStates = std::map<std::string, SavedWindowState>;

}  // namespace moravel::window_state
