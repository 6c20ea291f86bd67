#pragma once
// A window's geometry and look as plain values, read, changed and followed without the toolkit
// in sight, so that what the shell does with them can be tested against a fake window. Every
// size and position is in physical (device) pixels: logical pixels times the scale factor.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/result.hpp"

namespace moravel::platform {

struct PixelSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

struct PixelPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const PixelPosition&, const PixelPosition&) = default;
};

// A rectangle of a monitor in the desktop's coordinate space.
struct MonitorArea {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const MonitorArea&, const MonitorArea&) = default;
};

struct Monitor {
  MonitorArea area;
  // The part of it that windows may use: the area less the panels and docks the desktop keeps
  // clear. The whole area where the desktop says nothing about it.
  MonitorArea work_area;
  std::uint32_t scale = 1;  // physical pixels per logical pixel
  bool primary = false;     // where the desktop opens a window it has no other place for
};

// What a followed window reports: its new inner size, and the new position of its outer frame.
struct WindowGeometryEvents {
  std::function<void(PixelSize)> resized;
  std::function<void(PixelPosition)> moved;
};

// One window. GUI thread only. Each query and request reports a failure as an error value, for
// instance once the window has gone.
class WindowGeometry {
 public:
  virtual ~WindowGeometry() = default;

  [[nodiscard]] virtual const std::string& label() const = 0;
  // False once the window has been destroyed.
  [[nodiscard]] virtual bool exists() const = 0;

  [[nodiscard]] virtual Result<PixelSize> inner_size() const = 0;
  [[nodiscard]] virtual Result<PixelPosition> outer_position() const = 0;
  [[nodiscard]] virtual Result<bool> is_maximized() const = 0;
  [[nodiscard]] virtual Result<bool> is_minimized() const = 0;
  [[nodiscard]] virtual Result<bool> is_visible() const = 0;
  [[nodiscard]] virtual Result<bool> is_decorated() const = 0;
  [[nodiscard]] virtual Result<bool> is_fullscreen() const = 0;
  [[nodiscard]] virtual Result<std::vector<Monitor>> monitors() const = 0;
  // Whether the window's position on the desktop can be read and set at all. A Wayland
  // compositor keeps it to itself: the toolkit then reports a made-up one and ignores moves.
  [[nodiscard]] virtual bool has_desktop_position() const { return true; }
  // What the toolkit itself draws around the inner size: the title bar it draws where the
  // desktop draws none (client-side decorations, as under a Wayland compositor without
  // server-side ones). Nothing where the desktop draws the frame.
  [[nodiscard]] virtual Result<PixelSize> own_frame() const { return PixelSize{}; }

  virtual Result<void> set_decorations(bool decorated) = 0;
  virtual Result<void> set_outer_position(PixelPosition position) = 0;
  virtual Result<void> set_inner_size(PixelSize size) = 0;
  virtual Result<void> maximize() = 0;
  virtual Result<void> set_fullscreen(bool fullscreen) = 0;
  virtual Result<void> show() = 0;
  virtual Result<void> focus() = 0;

  // Starts reporting moves and resizes of the mapped window; replaces earlier handlers. The
  // window's first placement on screen is where following starts, not a move.
  virtual void follow(WindowGeometryEvents events) = 0;
  // Reports at once a move or resize that is still settling, so that what follows sees it.
  virtual void report_pending() = 0;
};

}  // namespace moravel::platform
