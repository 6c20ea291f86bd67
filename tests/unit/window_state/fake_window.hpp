/*
 * Stands in for a platform window in the window-state tests. Each query returns its public field
 * unless the window is gone or the query's name is in failing. Each request is logged as a short
 * text in requests, unless it fails the same way. follow keeps the callbacks it is given, so a
 * test can call events directly or hold a move in pending_move until report_pending delivers it.
 */
#pragma once
// A window made of plain fields: what it answers, and a log of what it was asked to do.
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/window_geometry.hpp"

namespace moravel::testing {

class FakeWindow final : public platform::WindowGeometry {
 public:
  explicit FakeWindow(std::string label = "main") : label_(std::move(label)) {}

  // The size a first run records when nothing was saved, as the positionless tests expect.
  platform::PixelSize size{1280, 832};
  platform::PixelPosition position{160, 84};
  bool maximized = false;
  bool minimized = false;
  bool visible = false;
  bool decorated = true;
  bool fullscreen = false;
  // Once true, exists() is false and every query and request fails, but follow still succeeds and
  // is logged.
  bool gone = false;
  bool desktop_position = true;  // false: a Wayland session, where positions mean nothing
  platform::PixelSize frame;     // a title bar the window draws itself
  // One 1600x1200 monitor at the origin, at scale 1, with its whole area usable and not primary.
  std::vector<platform::Monitor> screens{whole({0, 0, 1600, 1200})};
  // A request is matched by its first word, so "size" fails set_inner_size and "fullscreen" fails
  // set_fullscreen; a query is matched by its method name.
  std::set<std::string> failing;      // names of the queries and requests that fail
  // Only requests that succeeded are logged.
  std::vector<std::string> requests;  // what was asked of the window, in order
  platform::WindowGeometryEvents events;

  const std::string& label() const override { return label_; }
  bool exists() const override { return !gone; }
  bool has_desktop_position() const override { return desktop_position; }

  Result<platform::PixelSize> inner_size() const override { return answer("inner_size", size); }
  Result<platform::PixelPosition> outer_position() const override { return answer("outer_position", position); }
  Result<bool> is_maximized() const override { return answer("is_maximized", maximized); }
  Result<bool> is_minimized() const override { return answer("is_minimized", minimized); }
  Result<bool> is_visible() const override { return answer("is_visible", visible); }
  Result<bool> is_decorated() const override { return answer("is_decorated", decorated); }
  Result<bool> is_fullscreen() const override { return answer("is_fullscreen", fullscreen); }
  Result<std::vector<platform::Monitor>> monitors() const override { return answer("monitors", screens); }
  Result<platform::PixelSize> own_frame() const override { return answer("own_frame", frame); }

  // A monitor at scale 1 whose whole area windows may use.
  static platform::Monitor whole(platform::MonitorArea area) { return {area, area, 1, false}; }
  static std::vector<platform::Monitor> whole(const std::vector<platform::MonitorArea>& areas) {
    std::vector<platform::Monitor> monitors;
    for (const auto& area : areas) monitors.push_back(whole(area));
    return monitors;
  }

  Result<void> set_decorations(bool on) override { return request("decorations " + flag(on)); }
  Result<void> set_outer_position(platform::PixelPosition p) override {
    return request("position " + std::to_string(p.x) + "," + std::to_string(p.y));
  }
  Result<void> set_inner_size(platform::PixelSize s) override {
    return request("size " + std::to_string(s.width) + "x" + std::to_string(s.height));
  }
  Result<void> maximize() override { return request("maximize"); }
  Result<void> set_fullscreen(bool on) override { return request("fullscreen " + flag(on)); }
  Result<void> show() override { return request("show"); }
  Result<void> focus() override { return request("focus"); }

  void follow(platform::WindowGeometryEvents followed) override {
    requests.push_back("follow");
    events = std::move(followed);
  }

  // A move the window has not reported yet, delivered by report_pending().
  std::optional<platform::PixelPosition> pending_move;
  // The move is cleared before the callback runs, so it is delivered at most once; without a moved
  // callback it stays pending.
  void report_pending() override {
    if (pending_move && events.moved) events.moved(*std::exchange(pending_move, std::nullopt));
  }

 private:
  static std::string flag(bool on) { return on ? "on" : "off"; }

  template <class T>
  Result<T> answer(const std::string& name, const T& value) const {
    if (gone || failing.count(name) != 0) return fail(name + " failed");
    return value;
  }

  Result<void> request(const std::string& what) {
    // For a one-word request such as maximize, find gives npos and the whole text is the name.
    const std::string name = what.substr(0, what.find(' '));
    if (gone || failing.count(name) != 0) return fail(name + " failed");
    requests.push_back(what);
    return {};
  }

  std::string label_;
};

}  // namespace moravel::testing
