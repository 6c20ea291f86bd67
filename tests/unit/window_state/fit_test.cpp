// A restored window opens no larger than the monitor it opens on, with its title bar in reach.
#include "window_state/fit.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "saved_rect.hpp"

namespace moravel::window_state {
// Found by the test framework beside the type.
void PrintTo(const RestoredGeometry& g, std::ostream* out) {
  *out << g.size.width << "x" << g.size.height;
  // A geometry without a position prints the size alone, which is how unplaced results show up in
  // failure messages.
  if (g.position) *out << " at " << g.position->x << "," << g.position->y;
}
}  // namespace moravel::window_state

namespace ws = moravel::window_state;
using moravel::platform::Monitor;
using moravel::platform::MonitorArea;
using moravel::platform::PixelPosition;
using moravel::platform::PixelSize;

namespace {

using moravel::window_state::testing::saved_rect;
// Lets the tables read rect(x, y, width, height).
constexpr auto rect = saved_rect;

// Marks the record maximised and sets the position it had before, leaving its rectangle as given.
ws::SavedWindowState maximized(ws::SavedWindowState state, int prev_x, int prev_y) {
  state.maximized = true;
  state.prev_x = prev_x;
  state.prev_y = prev_y;
  return state;
}

// The work area is the whole area unless a case changes it; monitors are secondary at scale 1 by
// default.
Monitor monitor(MonitorArea area, bool primary = false, std::uint32_t scale = 1) {
  return {area, area, scale, primary};
}

// Always primary; a 32-pixel panel on a 1600x1200 monitor leaves a work area at y 32 that is 1168
// tall.
Monitor with_top_panel(MonitorArea area, std::uint32_t panel) {
  Monitor m = monitor(area, true);
  m.work_area.y += static_cast<std::int32_t>(panel);
  m.work_area.height -= panel;
  return m;
}

// A large primary monitor and a smaller one to its right.
const Monitor large = monitor({0, 0, 1600, 1200}, true);
// Starts where the large one ends, so both spans x 0 to 2880, with large at index 0.
const Monitor small = monitor({1600, 0, 1280, 800});
const std::vector<Monitor> both{large, small};

// The size is clamped to the chosen monitor's work area, and the window is then moved just enough
// to lie on it, e.g. 900x1500 at 100,100 becomes 900x1200 at 100,0. The title bar needs 48 pixels
// of width and 48 times the scale of height on the work area, so y 1152 with height 650 stays on a
// 1200-tall screen while y 1180 moves to 1200 - 650 = 550. Without positions, or with no monitor
// under the saved rectangle, no position is returned and the primary's size is used.
TEST(FitRestoredWindow, ClampsTheSizeAndKeepsTheTitleBarInReach) {
  struct Case {
    const char* name;
    ws::SavedWindowState saved;
    std::vector<Monitor> monitors;
    // False when the desktop gives no positions; the result then never carries one.
    bool positioned;
    ws::RestoredGeometry expected;
    // Height of a title bar the window draws itself, taken off the work area: 800 - 37 leaves 763,
    // and a frame as tall as the work area leaves height 1.
    PixelSize own_frame{};
  };
  const Case cases[] = {
      {"fits: as saved", rect(120, 90, 900, 650), both, true, {{900, 650}, PixelPosition{120, 90}}},
      {"fits on the smaller monitor", rect(1700, 50, 1000, 700), both, true, {{1000, 700}, PixelPosition{1700, 50}}},
      {"larger than its monitor: the work area, all of it on the monitor",
       rect(100, 100, 5000, 4000),
       both,
       true,
       {{1600, 1200}, PixelPosition{0, 0}}},
      {"too high only: moved up as far as it must be",
       rect(100, 100, 900, 1500),
       both,
       true,
       {{900, 1200}, PixelPosition{100, 0}}},
      {"saved on the larger monitor, opening on the smaller one",
       rect(1700, 50, 1400, 900),
       both,
       true,
       {{1280, 800}, PixelPosition{1600, 0}}},
      {"a top panel: the work area below it",
       rect(100, 100, 5000, 4000),
       {with_top_panel({0, 0, 1600, 1200}, 32)},
       true,
       {{1600, 1168}, PixelPosition{0, 32}}},
      {"title bar above the screen", rect(200, -400, 900, 650), both, true, {{900, 650}, PixelPosition{200, 0}}},
      {"title bar under the top panel",
       rect(200, 10, 900, 650),
       {with_top_panel({0, 0, 1600, 1200}, 32)},
       true,
       {{900, 650}, PixelPosition{200, 32}}},
      {"title bar at the bottom edge", rect(100, 1180, 900, 650), both, true, {{900, 650}, PixelPosition{100, 550}}},
      {"title bar just in reach at the bottom",
       rect(100, 1152, 900, 650),
       both,
       true,
       {{900, 650}, PixelPosition{100, 1152}}},
      {"20 pixels left of the left edge", rect(-880, 100, 900, 650), both, true, {{900, 650}, PixelPosition{0, 100}}},
      {"48 pixels on the screen are enough",
       rect(-852, 100, 900, 650),
       both,
       true,
       {{900, 650}, PixelPosition{-852, 100}}},
      {"20 pixels on the right edge", rect(2860, 100, 900, 650), both, true, {{900, 650}, PixelPosition{1980, 100}}},
      {"maximised: the place before maximising, on its monitor",
       maximized(rect(1600, 0, 1400, 900), 1650, 40),
       both,
       true,
       {{1280, 800}, PixelPosition{1600, 0}}},
      {"on no monitor: placed by the desktop, sized for the primary",
       rect(5000, 5000, 2000, 1500),
       both,
       true,
       {{1600, 1200}, std::nullopt}},
      {"no positions (Wayland): the primary monitor's size",
       rect(100, 100, 5000, 4000),
       both,
       false,
       {{1600, 1200}, std::nullopt}},
      {"no positions, the smaller one primary",
       rect(100, 100, 5000, 4000),
       {monitor({0, 0, 1600, 1200}), monitor({1600, 0, 1280, 800}, true)},
       false,
       {{1280, 800}, std::nullopt}},
      {"no positions, no primary: the first",
       rect(100, 100, 5000, 4000),
       {monitor({0, 0, 1280, 800}), monitor({1280, 0, 1600, 1200})},
       false,
       {{1280, 800}, std::nullopt}},
      {"at scale 2 the grip is twice as tall",
       rect(100, 1150, 900, 650),
       {monitor({0, 0, 1600, 1200}, true, 2)},
       true,
       {{900, 650}, PixelPosition{100, 550}}},
      {"at scale 1 the same place is in reach",
       rect(100, 1150, 900, 650),
       {monitor({0, 0, 1600, 1200}, true, 1)},
       true,
       {{900, 650}, PixelPosition{100, 1150}}},
      {"no monitors: as saved, not placed", rect(100, 100, 5000, 4000), {}, true, {{5000, 4000}, std::nullopt}},
      {"a monitor without a work area leaves the size",
       rect(100, 100, 5000, 4000),
       {Monitor{{0, 0, 1600, 1200}, {0, 0, 0, 0}, 1, true}},
       false,
       {{5000, 4000}, std::nullopt}},
      {"a title bar the window draws itself is room it needs",
       rect(100, 100, 5000, 4000),
       {monitor({0, 0, 1280, 800}, true)},
       false,
       {{1280, 763}, std::nullopt},
       {0, 37}},
      {"a frame as large as the monitor leaves the least size",
       rect(100, 100, 5000, 4000),
       {monitor({0, 0, 1280, 800}, true)},
       false,
       {{1280, 1}, std::nullopt},
       {0, 800}},
      {"numbers at the ends of their ranges",
       rect(2147483647, -2147483647 - 1, 4294967295u, 4294967295u),
       both,
       true,
       {{1600, 1200}, std::nullopt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Compares whole geometries, with PrintTo above writing the message.
    EXPECT_EQ(ws::fit_restored_window(c.saved, c.monitors, c.positioned, c.own_frame), c.expected);
  }
}

// The monitor holding most of the window at where wins. At x 1500 a 900-wide window has 100 pixels
// on the first monitor and 800 on the second, giving index 1. A position on no monitor falls back
// to the saved rectangle, no position to the primary and then the first, and no monitors give
// nullopt.
TEST(OpeningMonitor, WhereTheWindowIsPlacedElseWhereTheDesktopPutsIt) {
  struct Case {
    const char* name;
    ws::SavedWindowState saved;
    std::optional<PixelPosition> where;
    std::vector<Monitor> monitors;
    std::optional<std::size_t> expected;
  };
  const Case cases[] = {
      {"mostly on the second", rect(1500, 0, 900, 650), PixelPosition{1500, 0}, both, 1},
      {"mostly on the first", rect(1000, 0, 900, 650), PixelPosition{1000, 0}, both, 0},
      {"placed off every monitor: where it was saved", rect(1700, 0, 900, 650), PixelPosition{-5000, 0}, both, 1},
      {"not placed: the primary",
       rect(1700, 0, 900, 650),
       std::nullopt,
       {monitor({0, 0, 1600, 1200}), monitor({1600, 0, 1280, 800}, true)},
       1},
      {"not placed, no primary: the first",
       rect(1700, 0, 900, 650),
       std::nullopt,
       {monitor({0, 0, 1600, 1200}), monitor({1600, 0, 1280, 800})},
       0},
      {"no monitors", rect(0, 0, 900, 650), PixelPosition{0, 0}, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ws::opening_monitor(c.saved, c.where, c.monitors), c.expected);
  }
}

// The title bar needs the lesser of the window's width and the 48 pixels seen above: a 30-wide
// window at x 1570 ends exactly at 1600 and counts, while at 1571 only 29 pixels remain.
TEST(TitleBarInReach, ANarrowWindowNeedsOnlyItsWidthOnTheScreen) {
  EXPECT_TRUE(ws::title_bar_in_reach({1570, 100}, {30, 200}, large));
  EXPECT_FALSE(ws::title_bar_in_reach({1571, 100}, {30, 200}, large));
  // Even one pixel above the top of the monitor puts the title bar out of reach.
  EXPECT_FALSE(ws::title_bar_in_reach({100, -1}, {900, 650}, large));
  EXPECT_TRUE(ws::title_bar_in_reach({100, 0}, {900, 650}, large));
}

}  // namespace
