#include "platform/global_shortcut.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <fmt/format.h>

#include <array>
#include <atomic>
#include <cassert>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/main_loop.hpp"
#include "platform/unique.hpp"

namespace moravel::platform {
namespace {

// How long a registration waits for the listener thread and the X server.
constexpr std::chrono::seconds registration_limit{5};

// The X error handler is one per process and shared with the toolkit's own connection: errors
// on our connection are recorded while a trap is open, all others go on to the handler that
// was there before.
std::atomic<Display*> trapped_display{nullptr};
std::atomic<int> trapped_error{Success};
std::atomic<XErrorHandler> outer_handler{nullptr};

int on_x_error(Display* display, XErrorEvent* event) noexcept {
  if (display == trapped_display.load()) {
    int none = Success;
    trapped_error.compare_exchange_strong(none, event->error_code);
    return 0;
  }
  XErrorHandler outer = outer_handler.load();
  return outer != nullptr ? outer(display, event) : 0;
}

// Collects the errors of the requests sent while it is open. XGrabKey answers only with an
// error, so the trap syncs with the server to hear about refusals before it closes.
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* display) : display_(display) {
    XSync(display_, False);
    trapped_error.store(Success);
    trapped_display.store(display_);
    outer_handler.store(XSetErrorHandler(on_x_error));
  }
  ~ErrorTrap() { close(); }
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

  int close() {
    if (display_ != nullptr) {
      XSync(display_, False);
      XSetErrorHandler(outer_handler.load());
      trapped_display.store(nullptr);
      display_ = nullptr;
    }
    return trapped_error.load();
  }

 private:
  Display* display_;
};

using DisplayPtr = Unique<Display, XCloseDisplay>;

// Which modifier bits Alt and Num Lock sit on; Mod1 and Mod2 unless the keyboard says otherwise.
struct ModifierBits {
  unsigned alt = Mod1Mask;
  unsigned num_lock = Mod2Mask;
};

ModifierBits modifier_bits(Display* display) {
  ModifierBits bits;
  XModifierKeymap* map = XGetModifierMapping(display);
  if (map == nullptr) return bits;
  for (int index = Mod1MapIndex; index <= Mod5MapIndex; ++index) {
    for (int slot = 0; slot < map->max_keypermod; ++slot) {
      const KeyCode code = map->modifiermap[index * map->max_keypermod + slot];
      if (code == 0) continue;
      const KeySym sym = XkbKeycodeToKeysym(display, code, 0, 0);
      if (sym == XK_Alt_L || sym == XK_Alt_R) bits.alt = 1U << static_cast<unsigned>(index);
      if (sym == XK_Num_Lock) bits.num_lock = 1U << static_cast<unsigned>(index);
    }
  }
  XFreeModifiermap(map);
  return bits;
}

struct Grab {
  Accelerator shortcut;
  KeyCode keycode = 0;
  unsigned modifiers = 0;
  bool held = false;  // between a press and its release
};

struct Registration {
  Accelerator shortcut;
  std::promise<Result<void>> answer;
};

}  // namespace

class GlobalShortcutService::Listener {
 public:
  Listener(DisplayPtr display, UniqueFd wake_fd, Handler handler)
      : display_(std::move(display)), wake_fd_(std::move(wake_fd)), handler_(std::move(handler)),
        bits_(modifier_bits(display_.get())), thread_([this] { run(); }) {}

  ~Listener() {
    stopping_.store(true);
    wake();
    thread_.join();
  }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  Result<void> submit(const Accelerator& shortcut) {
    auto registration = std::make_shared<Registration>(Registration{shortcut, {}});
    std::future<Result<void>> answer = registration->answer.get_future();
    {
      std::lock_guard lock(mutex_);
      if (stopping_.load()) return fail("the global-shortcut service has stopped");
      pending_.push_back(registration);
    }
    wake();
    if (answer.wait_for(registration_limit) != std::future_status::ready) {
      return fail("the X display did not answer the key grab in time");
    }
    return answer.get();
  }

 private:
  void wake() const noexcept {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake_fd_.get(), &one, sizeof one);
  }

  void run() {
    Display* display = display_.get();
    // Holding the keys makes the server repeat the press. With detectable repeat the repeats
    // come as presses without releases in between, which dispatch() then drops.
    Bool supported = False;
    XkbSetDetectableAutoRepeat(display, True, &supported);
    std::array<pollfd, 2> fds{{{ConnectionNumber(display), POLLIN, 0}, {wake_fd_.get(), POLLIN, 0}}};
    while (!stopping_.load()) {
      serve_registrations();
      while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        dispatch(event);
      }
      if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) break;
      if ((fds[1].revents & POLLIN) != 0) {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t got = ::read(wake_fd_.get(), &count, sizeof count);
      }
    }
    refuse_pending();
  }

  // Nobody is left to grab for a registration that arrives while the listener stops.
  void refuse_pending() {
    std::lock_guard lock(mutex_);
    for (const auto& registration : pending_) {
      registration->answer.set_value(fail("the global-shortcut service has stopped"));
    }
    pending_.clear();
  }

  void serve_registrations() {
    std::deque<std::shared_ptr<Registration>> batch;
    {
      std::lock_guard lock(mutex_);
      batch.swap(pending_);
    }
    for (const auto& registration : batch) registration->answer.set_value(grab(registration->shortcut));
  }

  // Each combination is grabbed four times, with and without Caps Lock and Num Lock, because
  // the X server matches the modifier state exactly.
  std::array<unsigned, 4> lock_variants() const noexcept {
    return {0U, static_cast<unsigned>(LockMask), bits_.num_lock, LockMask | bits_.num_lock};
  }

  Result<void> grab(const Accelerator& shortcut) {
    Display* display = display_.get();
    const Window root = DefaultRootWindow(display);
    const KeySym sym =
        static_cast<KeySym>(shortcut.key >= 'A' && shortcut.key <= 'Z' ? shortcut.key - 'A' + 'a' : shortcut.key);
    const KeyCode keycode = XKeysymToKeycode(display, sym);
    if (keycode == 0) return fail(fmt::format("the key {} is not on this keyboard", shortcut.key));
    const unsigned modifiers = core_modifiers(shortcut);
    ErrorTrap trap(display);
    for (unsigned locks : lock_variants()) {
      XGrabKey(display, keycode, modifiers | locks, root, False, GrabModeAsync, GrabModeAsync);
    }
    const int error = trap.close();
    if (error == Success) {
      grabs_.push_back({shortcut, keycode, modifiers});
      return {};
    }
    release(keycode, modifiers);
    std::array<char, 160> text{};
    XGetErrorText(display, error, text.data(), static_cast<int>(text.size()));
    if (error == BadAccess) {
      return fail(
          fmt::format("{} is already grabbed by another X client ({})", accelerator_text(shortcut), text.data()));
    }
    return fail(fmt::format("the X server refused to grab {}: {}", accelerator_text(shortcut), text.data()));
  }

  // A refused combination may have been granted in some lock states: give those back too.
  void release(KeyCode keycode, unsigned modifiers) {
    Display* display = display_.get();
    ErrorTrap trap(display);
    for (unsigned locks : lock_variants()) XUngrabKey(display, keycode, modifiers | locks, DefaultRootWindow(display));
  }

  unsigned core_modifiers(const Accelerator& shortcut) const noexcept {
    unsigned mask = 0;
    if (shortcut.has(Modifier::Control)) mask |= ControlMask;
    if (shortcut.has(Modifier::Alt)) mask |= bits_.alt;
    if (shortcut.has(Modifier::Shift)) mask |= ShiftMask;
    return mask;
  }

  void dispatch(const XEvent& event) noexcept {
    if (event.type != KeyPress && event.type != KeyRelease) return;
    const XKeyEvent& key = event.xkey;
    // The lock keys and the pointer buttons play no part in a match.
    const unsigned held = key.state & 0xFFU & ~(LockMask | bits_.num_lock);
    for (Grab& grab : grabs_) {
      if (grab.keycode != key.keycode) continue;
      if (event.type == KeyPress) {
        // A repeat of a press that is still down is not another press.
        if (held != grab.modifiers || grab.held) continue;
        grab.held = true;
      } else {
        // A release counts whatever is still held: the modifiers often go up first.
        if (!grab.held || is_repeat(key)) continue;
        grab.held = false;
      }
      notify(grab.shortcut, event.type == KeyPress ? ShortcutState::Pressed : ShortcutState::Released);
      return;
    }
  }

  // Where the server cannot mark repeats, a repeat is a release followed at once by a press of
  // the same key with the same time stamp.
  bool is_repeat(const XKeyEvent& release) {
    Display* display = display_.get();
    if (XEventsQueued(display, QueuedAfterReading) == 0) return false;
    XEvent next;
    XPeekEvent(display, &next);
    return next.type == KeyPress && next.xkey.keycode == release.keycode && next.xkey.time == release.time;
  }

  void notify(const Accelerator& shortcut, ShortcutState state) noexcept {
    try {
      handler_(shortcut, state);
    } catch (...) {
      // The handler's failure is its own; the listener goes on.
    }
  }

  DisplayPtr display_;
  const UniqueFd wake_fd_;
  const Handler handler_;
  const ModifierBits bits_;
  std::vector<Grab> grabs_;  // listener thread only
  std::mutex mutex_;
  std::deque<std::shared_ptr<Registration>> pending_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;  // last: starts once everything above is ready
};

GlobalShortcutService::GlobalShortcutService(std::unique_ptr<Listener> listener) : listener_(std::move(listener)) {}

GlobalShortcutService::~GlobalShortcutService() = default;

Result<std::unique_ptr<GlobalShortcutService>> GlobalShortcutService::open(const std::string& display_name,
                                                                           Handler handler) {
  DisplayPtr display(XOpenDisplay(display_name.empty() ? nullptr : display_name.c_str()));
  if (!display) {
    const char* shown = display_name.empty() ? std::getenv("DISPLAY") : display_name.c_str();
    return fail(fmt::format("cannot open the X display \"{}\"", shown != nullptr ? shown : ""));
  }
  UniqueFd wake_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!wake_fd) {
    return fail(fmt::format("cannot create the shortcut listener's wake-up: {}", std::strerror(errno)), errno);
  }
  auto listener = std::make_unique<Listener>(std::move(display), std::move(wake_fd), std::move(handler));
  return std::unique_ptr<GlobalShortcutService>(new GlobalShortcutService(std::move(listener)));
}

Result<std::shared_ptr<GlobalShortcutService>> GlobalShortcutService::install(Handler handler) {
  assert(on_gui_thread());
  // Never freed: the grabs last until the process ends, when the X server drops them with the
  // connection; a destructor run at exit could only race the exit itself.
  static auto* installed = new std::shared_ptr<GlobalShortcutService>();
  if (*installed) return fail("the global-shortcut service is already installed");
  std::string display_name;
  GdkDisplay* gdk_display = gdk_display_get_default();
  if (gdk_display != nullptr && GDK_IS_X11_DISPLAY(gdk_display)) display_name = gdk_display_get_name(gdk_display);
  auto service = MORAVEL_TRY(open(display_name, std::move(handler)));
  *installed = std::shared_ptr<GlobalShortcutService>(std::move(service));
  return *installed;
}

Result<void> GlobalShortcutService::register_shortcut(const Accelerator& shortcut) {
  return listener_->submit(shortcut);
}

}  // namespace moravel::platform
