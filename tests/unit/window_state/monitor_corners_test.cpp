/*
 * Checks any_corner_on_a_monitor, which counts a saved rectangle as on screen when one of its four
 * corners lies inside a monitor area, with that area's right and bottom edges exclusive.
 */
#include <gtest/gtest.h>

#include <vector>

#include "saved_rect.hpp"
#include "window_state/store.hpp"

namespace ws = moravel::window_state;
using moravel::platform::MonitorArea;

namespace {

using moravel::window_state::testing::saved_rect;
constexpr auto rect = saved_rect;

// A rectangle 501 wide at -500 reaches past x 0, so its bottom-right corner is on the first
// monitor. A rectangle that covers a monitor with every corner outside it does not count, and sums
// near the integer limits must not wrap around.
TEST(MonitorCorners, ARectangleCountsWhenOneCornerIsOnAMonitor) {
  const std::vector<MonitorArea> two{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
  struct Case {
    const char* name;
    ws::SavedWindowState state;
    std::vector<MonitorArea> monitors;
    bool on;
  };
  const Case cases[] = {
      {"inside the first", rect(100, 100, 800, 600), two, true},
      {"top-left exactly at the origin", rect(0, 0, 10, 10), two, true},
      {"only the bottom-right corner on", rect(-500, -500, 501, 501), two, true},
      {"only the top-right corner on", rect(-500, 1000, 501, 400), two, true},
      {"only the bottom-left corner on", rect(3100, -300, 1000, 301), two, true},
      {"on the second monitor", rect(2000, 100, 400, 300), two, true},
      {"right edge is exclusive", rect(3200, 0, 100, 100), two, false},
      {"bottom edge is exclusive", rect(0, 1080, 100, 100), {{0, 0, 1920, 1080}}, false},
      {"spans a monitor without a corner on it", rect(-10, -10, 2000, 1200), {{0, 0, 1920, 1080}}, false},
      {"left of everything", rect(-900, 0, 800, 600), two, false},
      {"far away", rect(5000, 5000, 800, 600), two, false},
      {"no monitors", rect(0, 0, 800, 600), {}, false},
      {"negative monitor origin", rect(-1000, 10, 300, 300), {{-1280, 0, 1280, 1024}}, true},
      {"huge values do not wrap", rect(2147483647, 2147483647, 4294967295u, 4294967295u), two, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ws::any_corner_on_a_monitor(c.state, c.monitors), c.on);
  }
}

}  // namespace
