// A window whose position the desktop keeps to itself (a Wayland session): size and the flags
// are saved and restored as anywhere else, positions are never applied, and the record keeps
// the positions it was read with.
#include <gtest/gtest.h>

#include <memory>

#include "fake_window.hpp"
#include "window_state/store.hpp"

namespace ws = moravel::window_state;
using moravel::testing::FakeWindow;
using Requests = std::vector<std::string>;

namespace {

using ws::WindowAspect;
using ws::WindowAspects;

// Only the bit worth 2 is cleared, and only when the window has no desktop position: all() is 63
// and becomes 61, while 1|4|32 passes unchanged.
TEST(WindowAspectsForWindow, PositionIsDroppedOnlyWhereTheDesktopHasNone) {
  struct Case {
    WindowAspects wanted;
    bool has_desktop_position;
    std::uint32_t expected;
  };
  const Case cases[] = {
      {WindowAspects::all(), true, 63},
      {WindowAspects::all(), false, 61},
      {WindowAspects(2), true, 2},
      {WindowAspects(2), false, 0},
      {WindowAspects(1 | 4 | 32), false, 1 | 4 | 32},
      {WindowAspects(0), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.wanted.bits() << (c.has_desktop_position ? " with" : " without"));
    EXPECT_EQ(ws::aspects_for_window(c.wanted, c.has_desktop_position).bits(), c.expected);
  }
}

// window points at the FakeWindow handed to the store, so a test can read its log and fire its
// callbacks after attach.
struct Run {
  std::shared_ptr<ws::WindowStateStore> store;
  FakeWindow* window;
};

Run attach_positionless(ws::SavedStates states) {
  auto store = std::make_shared<ws::WindowStateStore>(std::nullopt, std::move(states));
  auto window = std::make_unique<FakeWindow>();
  window->desktop_position = false;
  window->position = {26, 23};  // what the toolkit makes up for a Wayland window
  FakeWindow* raw = window.get();
  store->attach(std::move(window));
  return {store, raw};
}

// Restoring never sends a position. It sends the size, maximize when saved so, an explicit
// fullscreen on or off, then show, focus and follow in that order, all already logged when attach
// returns.
TEST(WindowStatePositionless, ARestoreAppliesEverythingButThePosition) {
  struct Case {
    const char* name;
    ws::SavedWindowState saved;
    Requests expected;
  };
  // Fields in order: width, height, x, y, prev_x, prev_y, maximized, visible, decorated,
  // fullscreen.
  const ws::SavedWindowState normal{1000, 700, 200, 150, 50, 60, false, true, true, false};
  const ws::SavedWindowState maximized{1000, 700, 0, 0, 200, 150, true, true, true, false};
  const ws::SavedWindowState fullscreen{900, 600, 10, 20, 0, 0, false, true, true, true};
  // Too large for the fake's 1600x1200 monitor, so the size is clamped to it.
  const ws::SavedWindowState too_large{5000, 4000, 10, 20, 0, 0, false, true, true, false};
  const Case cases[] = {
      {"normal", normal, {"decorations on", "size 1000x700", "fullscreen off", "show", "focus", "follow"}},
      {"maximised",
       maximized,
       {"decorations on", "size 1000x700", "maximize", "fullscreen off", "show", "focus", "follow"}},
      {"fullscreen", fullscreen, {"decorations on", "size 900x600", "fullscreen on", "show", "focus", "follow"}},
      {"larger than the monitor",
       too_large,
       {"decorations on", "size 1600x1200", "fullscreen off", "show", "focus", "follow"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh store and window for each case, so each log holds one restore.
    auto [store, fake] = attach_positionless({{"main", c.saved}});
    EXPECT_EQ(fake->requests, c.expected);
  }
}

TEST(WindowStatePositionless, TheTitleBarTheWindowDrawsItselfFitsOnTheMonitorToo) {
  auto store = std::make_shared<ws::WindowStateStore>(
      std::nullopt, ws::SavedStates{{"main", {5000, 4000, 10, 20, 0, 0, false, true, true, false}}});
  auto window = std::make_unique<FakeWindow>();
  window->desktop_position = false;
  // A 37-pixel self-drawn title bar comes off the 1200-pixel height, leaving 1163.
  window->frame = {0, 37};
  FakeWindow* fake = window.get();
  store->attach(std::move(window));
  EXPECT_EQ(fake->requests,
            (Requests{"decorations on", "size 1600x1163", "fullscreen off", "show", "focus", "follow"}));
}

TEST(WindowStatePositionless, EventsAndTheExitRefreshKeepTheSavedPositions) {
  const ws::SavedWindowState saved{1000, 700, 200, 150, 50, 60, false, true, true, false};
  auto [store, fake] = attach_positionless({{"main", saved}});
  // The made-up position is ignored while the new size is kept, so x and y stay 200 and 150.
  fake->events.moved({26, 23});
  fake->events.resized({1050, 710});
  EXPECT_EQ(store->states().at("main"), (ws::SavedWindowState{1050, 710, 200, 150, 50, 60, false, true, true, false}));

  // Neither maximised nor minimised: a window with a desktop position would store it here.
  fake->position = {0, 0};
  fake->size = {1100, 720};
  fake->visible = true;
  fake->fullscreen = true;
  // Closing reads the window again: size and fullscreen are taken, while the saved positions and
  // prev values stay.
  store->close_requested("main");
  EXPECT_EQ(store->states().at("main"), (ws::SavedWindowState{1100, 720, 200, 150, 50, 60, false, true, true, true}));
}

TEST(WindowStatePositionless, AFirstRunRecordsTheSizeAndNoPosition) {
  auto [store, fake] = attach_positionless({});
  // With nothing saved, attach only shows, focuses and follows, then records the fake's default
  // size with x and y at zero instead of 26,23.
  EXPECT_EQ(fake->requests, (Requests{"show", "focus", "follow"}));
  const ws::SavedWindowState record = store->states().at("main");
  EXPECT_EQ(record.width, 1280U);
  EXPECT_EQ(record.height, 832U);
  EXPECT_EQ(record.x, 0);
  EXPECT_EQ(record.y, 0);
}

}  // namespace
