/*
 * Tests for WindowStateStore, driven through a FakeWindow that logs each request it receives as a
 * string and fails any query named in its failing set. attach() builds a store from saved records
 * and hands it the fake window, which starts a restore at once, so the requests logged during
 * attach are the restore itself. The tests cover the order of restore steps and how a failure cuts
 * them short, how resize and move events update a record, what refresh_saved_state takes from a
 * window, and how records reach the state file on close or exit.
 */
#include "window_state/store.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "fake_window.hpp"
#include "window_state/state_file.hpp"

namespace ws = moravel::window_state;
namespace fs = std::filesystem;
using moravel::testing::FakeWindow;
using Requests = std::vector<std::string>;

namespace {

// A normal window at 200,150 whose position before its last move was 50,60; the events tests show
// the third and fourth values are x,y and the fifth and sixth prev_x,prev_y.
const ws::SavedWindowState saved_normal{1000, 700, 200, 150, 50, 60, false, true, true, false};
// Maximised, so the position that counts for placement is the one before maximising, 200,150.
const ws::SavedWindowState saved_maximized{1000, 700, 0, 0, 200, 150, true, true, true, false};

// The raw pointer stays usable only while the store that owns the window is alive.
struct Attached {
  std::shared_ptr<ws::WindowStateStore> store;
  FakeWindow* window;  // owned by the store
};

// With no file, the store has nowhere to save, which the last test checks.
Attached attach(ws::SavedStates states, std::unique_ptr<FakeWindow> window = std::make_unique<FakeWindow>(),
                std::optional<fs::path> file = std::nullopt) {
  auto store = std::make_shared<ws::WindowStateStore>(std::move(file), std::move(states));
  FakeWindow* raw = window.get();
  store->attach(std::move(window));
  return {store, raw};
}

// The restore order is decorations, position, size, maximise, fullscreen, then show and focus only
// when visible, and always ends with "follow".
TEST(WindowStateRestore, ASavedRecordIsAppliedInOrderThenTheWindowIsFollowed) {
  struct Case {
    const char* name;
    ws::SavedWindowState saved;
    std::vector<moravel::platform::MonitorArea> monitors;
    Requests expected;
  };
  ws::SavedWindowState hidden_fullscreen_plain = saved_normal;
  hidden_fullscreen_plain.visible = false;
  hidden_fullscreen_plain.fullscreen = true;
  hidden_fullscreen_plain.decorated = false;
  // On this monitor, 1000x700 at 200,150 ends at 1200,850 and fits, so the placement is kept as
  // saved.
  const std::vector<moravel::platform::MonitorArea> one{{0, 0, 1600, 1200}};
  const ws::SavedWindowState too_large{5000, 4000, 200, 150, 0, 0, false, true, true, false};
  const Case cases[] = {
      {"normal",
       saved_normal,
       one,
       {"decorations on", "position 200,150", "size 1000x700", "fullscreen off", "show", "focus", "follow"}},
      {"maximised goes to the position before maximising",
       saved_maximized,
       one,
       {"decorations on", "position 200,150", "size 1000x700", "maximize", "fullscreen off", "show", "focus",
        "follow"}},
      {"on no monitor keeps the placement",
       saved_normal,
       {{2000, 2000, 1600, 1200}},
       {"decorations on", "size 1000x700", "fullscreen off", "show", "focus", "follow"}},
      {"larger than the monitor: its size, all of it on the monitor",
       too_large,
       one,
       {"decorations on", "position 0,0", "size 1600x1200", "fullscreen off", "show", "focus", "follow"}},
      {"hidden fullscreen undecorated",
       hidden_fullscreen_plain,
       one,
       {"decorations off", "position 200,150", "size 1000x700", "fullscreen on", "follow"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto window = std::make_unique<FakeWindow>();
    window->screens = FakeWindow::whole(c.monitors);
    auto [store, fake] = attach({{"main", c.saved}}, std::move(window));
    EXPECT_EQ(fake->requests, c.expected);
    // Restoring leaves the stored record as it was loaded.
    EXPECT_EQ(store->states().at("main"), c.saved);
  }
}

// Whatever step fails, the remaining steps are skipped but "follow" is still issued; the monitor
// and frame queries come between decorations and position.
TEST(WindowStateRestore, TheFirstFailingRequestEndsTheRestore) {
  struct Case {
    const char* failing;
    Requests expected;
  };
  const Case cases[] = {
      {"decorations", {"follow"}},
      {"monitors", {"decorations on", "follow"}},
      {"own_frame", {"decorations on", "follow"}},
      {"size", {"decorations on", "position 200,150", "follow"}},
      {"maximize", {"decorations on", "position 200,150", "size 1000x700", "follow"}},
      {"show", {"decorations on", "position 200,150", "size 1000x700", "maximize", "fullscreen off", "follow"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing);
    auto window = std::make_unique<FakeWindow>();
    window->failing = {c.failing};
    auto [store, fake] = attach({{"main", saved_maximized}}, std::move(window));
    EXPECT_EQ(fake->requests, c.expected);
  }
}

// An empty map and a default-constructed record are both treated as no record: the window is shown
// and focused and its current state becomes the record.
TEST(WindowStateRestore, WithoutARecordTheWindowIsTakenAsItStands) {
  const ws::SavedStates nothing_saved[] = {{}, {{"main", ws::SavedWindowState{}}}};
  for (const auto& states : nothing_saved) {
    SCOPED_TRACE(states.size());
    auto window = std::make_unique<FakeWindow>();
    window->size = {0, 0};  // stored as it comes, unlike a refresh
    window->maximized = true;
    window->decorated = false;
    auto [store, fake] = attach(states, std::move(window));
    EXPECT_EQ(fake->requests, (Requests{"show", "focus", "follow"}));
    const ws::SavedWindowState expected{0, 0, 160, 84, 0, 0, true, false, false, false};
    EXPECT_EQ(store->states().at("main"), expected);
  }
}

// When reading the window fails, no show or focus is sent and the stored record is the empty one.
TEST(WindowStateRestore, AFailedQueryStoresTheEmptyRecord) {
  auto window = std::make_unique<FakeWindow>();
  window->failing = {"is_visible"};
  auto [store, fake] = attach({}, std::move(window));
  EXPECT_EQ(fake->requests, Requests{"follow"});
  EXPECT_TRUE(store->states().at("main").is_empty());
}

// A resize is taken only when the window is neither maximised nor minimised; a move is taken
// unless it is minimised. A failing state query answers no, so with both failing both updates are
// taken.
TEST(WindowStateEvents, ResizesAndMovesUpdateTheRecordUnlessTheStateSaysOtherwise) {
  struct Case {
    const char* name;
    bool maximized;
    bool minimized;
    const char* failing;
    bool size_taken;
    bool move_taken;
  };
  const Case cases[] = {
      {"normal", false, false, "", true, true},
      {"maximised: the move counts, the size does not", true, false, "", false, true},
      {"minimised: neither counts", false, true, "", false, false},
      {"a failing state query counts as no", true, true, "is_maximized", false, false},
      {"both state queries failing", true, true, "is_minimized", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto [store, fake] = attach({{"main", saved_normal}});
    fake->maximized = c.maximized;
    fake->minimized = c.minimized;
    // The last case needs both queries failing, which one name in the table cannot express.
    if (std::string(c.failing) == "is_minimized")
      fake->failing = {"is_maximized", "is_minimized"};
    else if (*c.failing != '\0')
      fake->failing = {c.failing};
    fake->events.resized({900, 500});
    fake->events.moved({300, 250});
    ws::SavedWindowState expected = saved_normal;
    if (c.size_taken) expected.width = 900, expected.height = 500;
    // A taken move pushes the old x,y into prev_x,prev_y before storing the new position.
    if (c.move_taken) expected.prev_x = 200, expected.prev_y = 150, expected.x = 300, expected.y = 250;
    EXPECT_EQ(store->states().at("main"), expected);
  }
}

TEST(WindowStateEvents, MovingTwiceKeepsThePositionBeforeTheLastMove) {
  auto [store, fake] = attach({{"main", saved_normal}});
  fake->events.moved({300, 250});
  fake->events.moved({0, 0});
  const auto record = store->states().at("main");
  EXPECT_EQ(record.prev_x, 300);
  EXPECT_EQ(record.prev_y, 250);
  EXPECT_EQ(record.x, 0);
  EXPECT_EQ(record.y, 0);
}

TEST(WindowStateEvents, EventsDuringARestoreAreDropped) {
  auto [store, fake] = attach({{"main", saved_normal}});
  // Holding this lock makes the store's event handlers treat a restore as running.
  std::lock_guard restoring(ws::restore_in_progress());
  // The handlers only try the lock; they run elsewhere so that trying is well defined.
  std::thread([fake = fake] {
    fake->events.resized({10, 10});
    fake->events.moved({1, 1});
  }).join();
  EXPECT_EQ(store->states().at("main"), saved_normal);
}

// With every aspect selected, size and position are taken only from a normal window; the flags are
// always updated. In the zero-width case the position 5,6 is still taken while the old size stays.
TEST(WindowStateRefresh, SizeAndPositionKeepTheNormalGeometry) {
  struct Case {
    const char* name;
    bool maximized;
    bool minimized;
    moravel::platform::PixelSize size;
    ws::SavedWindowState expected;
  };
  const Case cases[] = {
      {"normal", false, false, {640, 480}, {640, 480, 5, 6, 50, 60, false, true, true, true}},
      {"maximised", true, false, {1600, 1200}, {1000, 700, 200, 150, 50, 60, true, true, true, true}},
      {"minimised", false, true, {640, 480}, {1000, 700, 200, 150, 50, 60, false, true, true, true}},
      {"a zero size is not stored", false, false, {0, 480}, {1000, 700, 5, 6, 50, 60, false, true, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWindow window;
    window.maximized = c.maximized;
    window.minimized = c.minimized;
    window.size = c.size;
    window.position = {5, 6};
    window.visible = true;
    window.fullscreen = true;
    ws::SavedWindowState record = saved_normal;
    ASSERT_TRUE(ws::refresh_saved_state(window, record, ws::WindowAspects::all()));
    EXPECT_EQ(record, c.expected);
  }
}

// Queries answered before the failing one keep their results in the record, and the call returns
// false.
TEST(WindowStateRefresh, TheFirstFailingQueryStopsItAndKeepsWhatWasStored) {
  FakeWindow window;
  window.maximized = true;
  window.fullscreen = true;
  window.decorated = false;
  window.failing = {"is_visible"};
  ws::SavedWindowState record = saved_normal;
  EXPECT_FALSE(ws::refresh_saved_state(window, record, ws::WindowAspects::all()));
  EXPECT_TRUE(record.maximized);
  EXPECT_TRUE(record.fullscreen);
  EXPECT_FALSE(record.decorated);
  EXPECT_TRUE(record.visible);  // unchanged from before
}

// Only the selected aspects are queried, so the other failing names no longer matter once the two
// state queries succeed.
TEST(WindowStateRefresh, OnlyTheSelectedAspectsAreAsked) {
  FakeWindow window;
  window.failing = {"is_maximized", "is_minimized", "is_visible", "is_decorated", "is_fullscreen", "outer_position"};
  window.size = {10, 20};
  ws::SavedWindowState record;
  // Size alone still needs the two state questions; they fail here.
  EXPECT_FALSE(ws::refresh_saved_state(window, record, ws::WindowAspects(1)));
  window.failing.erase("is_maximized");
  window.failing.erase("is_minimized");
  ASSERT_TRUE(ws::refresh_saved_state(window, record, ws::WindowAspects(1)));
  EXPECT_EQ(record.width, 10u);
}

class WindowStateSave : public ::testing::Test {
 protected:
  // The file sits in a subdirectory that does not exist yet, so saving must create it.
  void SetUp() override {
    char pattern[] = "/tmp/moravel-window-save-XXXXXX";
    root_ = mkdtemp(pattern);
    file_ = root_ / "app.id" / ".window-state.json";
  }
  void TearDown() override { fs::remove_all(root_); }
  // Reads the file byte for byte; a missing file gives an empty string.
  std::string content() const {
    std::ifstream in(file_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  fs::path root_;
  fs::path file_;
};

// The attached window's record is refreshed before writing, while records of windows not attached
// are written unchanged. Refresh leaves prev 50,60 alone, unlike a move event.
TEST_F(WindowStateSave, TheExitWritesTheRefreshedRecords) {
  auto [store, fake] =
      attach({{"main", saved_normal}, {"closed-earlier", saved_maximized}}, std::make_unique<FakeWindow>(), file_);
  fake->size = {1111, 777};
  fake->position = {12, 34};
  fake->visible = true;
  store->save_window_states();
  const ws::SavedStates expected{{"main", {1111, 777, 12, 34, 50, 60, false, true, true, false}},
                                 {"closed-earlier", saved_maximized}};
  EXPECT_EQ(content(), ws::serialize_states(expected));
}

// If a refresh fails during a save, nothing is written and the earlier file content survives.
TEST_F(WindowStateSave, AFailedRefreshWritesNothingAndAGoneWindowKeepsItsRecord) {
  ASSERT_TRUE(ws::write_state_file(file_, "previous"));
  auto [store, fake] = attach({{"main", saved_normal}}, std::make_unique<FakeWindow>(), file_);
  fake->failing = {"inner_size"};
  store->save_window_states();
  EXPECT_EQ(content(), "previous");

  // The failed refresh had already taken visibility, the query before the size.
  fake->gone = true;
  store->save_window_states();
  ws::SavedWindowState expected = saved_normal;
  expected.visible = false;
  EXPECT_EQ(content(), ws::serialize_states({{"main", expected}}));
}

TEST_F(WindowStateSave, ACloseRequestTakesTheStateBeforeTheWindowGoes) {
  auto [store, fake] = attach({{"main", saved_normal}}, std::make_unique<FakeWindow>(), file_);
  fake->size = {801, 601};
  // The close request stores the window's state while it can still be queried, so the later save
  // with the window gone still writes 801x601.
  store->close_requested("main");
  fake->gone = true;
  store->save_window_states();
  const auto saved = ws::read_state_file(file_);
  EXPECT_EQ(saved.at("main").width, 801u);
  EXPECT_EQ(saved.at("main").height, 601u);
}

// A move the window has made but no event has yet delivered still counts as a move at close or
// exit: prev becomes the old 200,150 and x,y the new 300,250.
TEST_F(WindowStateSave, AMoveStillSettlingCountsBeforeTheCloseAndTheExit) {
  for (const bool by_close : {true, false}) {
    SCOPED_TRACE(by_close ? "close request" : "exit");
    auto [store, fake] = attach({{"main", saved_normal}}, std::make_unique<FakeWindow>(), file_);
    fake->position = {300, 250};
    fake->visible = true;
    fake->pending_move = fake->position;
    if (by_close) store->close_requested("main");
    store->save_window_states();
    const auto record = ws::read_state_file(file_).at("main");
    EXPECT_EQ(record.prev_x, 200);
    EXPECT_EQ(record.prev_y, 150);
    EXPECT_EQ(record.x, 300);
    EXPECT_EQ(record.y, 250);
  }
}

// Without a state file path, saving creates neither the file nor its directory.
TEST_F(WindowStateSave, WithoutAConfigurationDirectoryNothingIsWritten) {
  auto [store, fake] = attach({{"main", saved_normal}});
  store->save_window_states();
  EXPECT_FALSE(fs::exists(root_ / "app.id"));
}

}  // namespace
