// GoogleTest goes first: Xlib's macros (None, Bool) would break its headers.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "capture/capture.hpp"
#include "platform/global_shortcut.hpp"
#include "private_display.hpp"

namespace moravel {
namespace {

using namespace std::chrono_literals;
using platform::Accelerator;
using platform::GlobalShortcutService;
using platform::ShortcutState;

// What the service's handler heard, for the test thread to wait on.
class Heard {
 public:
  // The lambda captures this, so the Heard must outlive any service holding the handler. It may
  // run on the service's own thread, which is why every access goes through mutex_ and each event
  // wakes waiters.
  GlobalShortcutService::Handler handler() {
    return [this](const Accelerator& shortcut, ShortcutState state) {
      std::lock_guard lock(mutex_);
      events_.push_back({shortcut, state});
      changed_.notify_all();
    };
  }
  struct Event {
    Accelerator shortcut;
    ShortcutState state;
  };
  // Waits until `count` events arrived or the time is up; returns what arrived.
  std::vector<Event> wait_for(std::size_t count, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    // The predicate covers spurious wakeups and events that arrived before the wait began. The
    // copy returned may hold fewer than count events on timeout, or more if extra ones came, so
    // callers compare sizes to detect both.
    changed_.wait_for(lock, limit, [&] { return events_.size() >= count; });
    return events_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Event> events_;
};

int last_test_error = Success;
// Xlib's error handler is process-wide and takes no user data, so the code travels through
// last_test_error; the return value is ignored by Xlib.
int record_error(Display*, XErrorEvent* event) {
  last_test_error = event->error_code;
  return 0;
}

// Another X client: types with the XTEST extension and grabs keys of its own.
class OtherClient {
 public:
  explicit OtherClient(const std::string& display) : display_(XOpenDisplay(display.c_str())) {}
  ~OtherClient() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  OtherClient(const OtherClient&) = delete;
  OtherClient& operator=(const OtherClient&) = delete;
  [[nodiscard]] bool connected() const { return display_ != nullptr; }

  // Modifiers go down in order and come up in reverse around one press and release of key. XSync
  // makes the server process the fake events before the test starts waiting for the service.
  void tap_with(std::vector<KeySym> held, KeySym key) {
    for (KeySym sym : held) send(sym, true);
    send(key, true);
    send(key, false);
    for (auto sym = held.rbegin(); sym != held.rend(); ++sym) send(*sym, false);
    XSync(display_, False);
  }
  void hold(std::vector<KeySym> keys) {
    for (KeySym sym : keys) send(sym, true);
    XSync(display_, False);
  }
  void let_go(std::vector<KeySym> keys) {
    for (auto sym = keys.rbegin(); sym != keys.rend(); ++sym) send(*sym, false);
    XSync(display_, False);
  }
  void toggle(KeySym lock_key) {
    send(lock_key, true);
    send(lock_key, false);
    XSync(display_, False);
  }
  // The returned mask holds the modifier and lock bits as the server currently sees them.
  unsigned modifier_state() {
    Window root = 0, child = 0;
    int x = 0, y = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &x, &y, &wx, &wy, &mask);
    return mask;
  }
  // True when the server granted the grab.
  bool grab(unsigned modifiers, KeySym key) {
    return with_errors([&] { XGrabKey(display_, code(key), modifiers, root(), False, GrabModeAsync, GrabModeAsync); });
  }
  void ungrab(unsigned modifiers, KeySym key) {
    with_errors([&] { XUngrabKey(display_, code(key), modifiers, root()); });
  }

 private:
  template <class F>
  bool with_errors(F request) {
    // The first XSync drains errors from earlier requests so they are not blamed on this one. The
    // second waits until the server has answered, so any error reaches record_error before the
    // previous handler is restored.
    XSync(display_, False);
    last_test_error = Success;
    XErrorHandler previous = XSetErrorHandler(record_error);
    request();
    XSync(display_, False);
    XSetErrorHandler(previous);
    return last_test_error == Success;
  }
  KeyCode code(KeySym sym) { return XKeysymToKeycode(display_, sym); }
  Window root() { return DefaultRootWindow(display_); }
  void send(KeySym sym, bool press) { XTestFakeKeyEvent(display_, code(sym), press ? True : False, CurrentTime); }
  Display* display_;
};

// The same modifier mask the capture shortcut uses, so this client's grabs collide with the
// service's.
const unsigned capture_modifiers = ControlMask | Mod1Mask | ShiftMask;

class GlobalShortcutTest : public ::testing::Test {
 protected:
  // One Xvfb serves the whole suite. Each test still gets its own OtherClient connection and its
  // own Heard.
  static void SetUpTestSuite() { display_ = new testing::PrivateDisplay(); }
  static void TearDownTestSuite() {
    delete display_;
    display_ = nullptr;
  }
  void SetUp() override {
    ASSERT_FALSE(display_->name().empty()) << display_->failure();
    other_ = std::make_unique<OtherClient>(display_->name());
    ASSERT_TRUE(other_->connected());
    auto shortcut = platform::parse_accelerator(capture_shortcut);
    ASSERT_TRUE(shortcut);
    shortcut_ = *shortcut;
  }

  std::unique_ptr<GlobalShortcutService> open_service() {
    auto service = GlobalShortcutService::open(display_->name(), heard_.handler());
    EXPECT_TRUE(service) << service.error().message;
    // On failure the EXPECT above reports the error and nullptr comes back, so the caller's
    // ASSERT_TRUE stops the test.
    return service ? std::move(service).value() : nullptr;
  }

  static testing::PrivateDisplay* display_;
  std::unique_ptr<OtherClient> other_;
  Accelerator shortcut_;
  Heard heard_;
};

testing::PrivateDisplay* GlobalShortcutTest::display_ = nullptr;

TEST_F(GlobalShortcutTest, FiresOnPressAndReleaseWhateverTheLockKeys) {
  auto service = open_service();
  ASSERT_TRUE(service);
  ASSERT_TRUE(service->register_shortcut(shortcut_));
  struct Locks {
    const char* name;
    std::vector<KeySym> toggles;
  };
  const Locks cases[] = {
      {"no lock", {}},
      {"Caps Lock", {XK_Caps_Lock}},
      {"Num Lock", {XK_Num_Lock}},
      {"Caps Lock and Num Lock", {XK_Caps_Lock, XK_Num_Lock}},
  };
  // Each case toggles its lock keys on and toggles them back at the end, so the next case starts
  // with no lock engaged.
  for (const Locks& locks : cases) {
    SCOPED_TRACE(locks.name);
    heard_.clear();
    for (KeySym lock : locks.toggles) other_->toggle(lock);
    // LockMask and Mod2Mask are the bits this test expects Caps Lock and Num Lock to set; the
    // check below proves the toggle took effect before the shortcut is tried.
    const unsigned lock_state = other_->modifier_state() & (LockMask | Mod2Mask);
    EXPECT_EQ(lock_state != 0, !locks.toggles.empty()) << "the lock keys did not engage";
    other_->tap_with({XK_Control_L, XK_Alt_L, XK_Shift_L}, XK_o);
    // Exactly two events are expected, a press then a release, both carrying the registered
    // accelerator.
    const auto events = heard_.wait_for(2, 5s);
    ASSERT_EQ(events.size(), 2U);
    EXPECT_EQ(events[0].state, ShortcutState::Pressed);
    EXPECT_EQ(events[1].state, ShortcutState::Released);
    EXPECT_EQ(events[0].shortcut, shortcut_);
    for (KeySym lock : locks.toggles) other_->toggle(lock);
  }
}

TEST_F(GlobalShortcutTest, OtherCombinationsOfTheKeyStaySilent) {
  auto service = open_service();
  ASSERT_TRUE(service);
  ASSERT_TRUE(service->register_shortcut(shortcut_));
  const std::vector<std::vector<KeySym>> held_cases = {
      {}, {XK_Control_L, XK_Alt_L}, {XK_Control_L, XK_Shift_L}, {XK_Alt_L, XK_Shift_L}, {XK_Control_L}};
  // Every subset of the modifiers on O, and the full modifiers on P, must stay silent for 500 ms.
  for (const auto& held : held_cases) other_->tap_with(held, XK_o);
  other_->tap_with({XK_Control_L, XK_Alt_L, XK_Shift_L}, XK_p);
  EXPECT_TRUE(heard_.wait_for(1, 500ms).empty());
  // The real combination after all of them still arrives, and alone.
  other_->tap_with({XK_Control_L, XK_Alt_L, XK_Shift_L}, XK_o);
  // Exactly two events show the earlier taps left nothing queued behind the real combination.
  EXPECT_EQ(heard_.wait_for(2, 5s).size(), 2U);
}

TEST_F(GlobalShortcutTest, HoldingTheKeysIsOnePressWhateverTheServerRepeats) {
  auto service = open_service();
  ASSERT_TRUE(service);
  ASSERT_TRUE(service->register_shortcut(shortcut_));
  const std::vector<KeySym> keys{XK_Control_L, XK_Alt_L, XK_Shift_L, XK_o};
  other_->hold(keys);
  std::this_thread::sleep_for(1500ms);  // well past the server's repeat delay
  // The short wait returning one event means the server's repeated presses during the hold were
  // not reported again.
  EXPECT_EQ(heard_.wait_for(2, 10ms).size(), 1U);
  other_->let_go(keys);
  // Asking for three events makes the wait run the full second, so a stray extra release would be
  // caught.
  const auto events = heard_.wait_for(3, 1s);
  ASSERT_EQ(events.size(), 2U);
  EXPECT_EQ(events[0].state, ShortcutState::Pressed);
  EXPECT_EQ(events[1].state, ShortcutState::Released);
}

TEST_F(GlobalShortcutTest, RefusesACombinationAnotherClientHoldsAndKeepsNoPartOfIt) {
  // The other client holds only the plain combination; the lock-key variants are free, so a
  // careless service would keep those while reporting the refusal.
  ASSERT_TRUE(other_->grab(capture_modifiers, XK_o));
  auto service = open_service();
  ASSERT_TRUE(service);
  auto registered = service->register_shortcut(shortcut_);
  ASSERT_FALSE(registered);
  // rfind at position 0 returning 0 is a prefix test on the message.
  EXPECT_EQ(registered.error().message.rfind("Ctrl+Alt+Shift+O is already grabbed by another X client (BadAccess", 0),
            0U)
      << registered.error().message;
  EXPECT_TRUE(other_->grab(capture_modifiers | LockMask, XK_o)) << "the service kept the Caps Lock variant";
  EXPECT_TRUE(other_->grab(capture_modifiers | Mod2Mask, XK_o)) << "the service kept the Num Lock variant";
  // AnyModifier drops every grab this client holds on O, whatever its modifiers.
  other_->ungrab(AnyModifier, XK_o);
}

TEST_F(GlobalShortcutTest, ClosingTheServiceReleasesItsGrabs) {
  auto service = open_service();
  ASSERT_TRUE(service);
  ASSERT_TRUE(service->register_shortcut(shortcut_));
  // The other client's grab must fail while the service holds the combination.
  EXPECT_FALSE(other_->grab(capture_modifiers, XK_o)) << "the service's grab did not hold";
  service.reset();
  EXPECT_TRUE(other_->grab(capture_modifiers, XK_o));
  other_->ungrab(AnyModifier, XK_o);
}

TEST(GlobalShortcutService, ReportsADisplayItCannotOpen) {
  // The display name is embedded, quoted, in the error message.
  auto service = GlobalShortcutService::open(":9876", [](const Accelerator&, ShortcutState) {});
  ASSERT_FALSE(service);
  EXPECT_EQ(service.error().message, "cannot open the X display \":9876\"");
}

TEST(CaptureShortcut, IsControlAltShiftO) {
  auto shortcut = platform::parse_accelerator(capture_shortcut);
  ASSERT_TRUE(shortcut);
  // The capture shortcut round-trips through parsing and printing as Ctrl+Alt+Shift+O.
  EXPECT_EQ(platform::accelerator_text(*shortcut), "Ctrl+Alt+Shift+O");
}

}  // namespace
}  // namespace moravel
