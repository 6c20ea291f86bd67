#pragma once
// The one way onto the GUI thread: closures posted to the default GLib main context.
#include <functional>

namespace moravel::platform {

using Closure = std::function<void()>;

// Runs `closure` on the GUI thread at the next idle moment. Safe from any thread. The closure
// is freed even if the loop ends before it runs.
void post_to_gui(Closure closure);

// Records the calling thread as the GUI thread. Called once by the application before its loop.
void mark_gui_thread() noexcept;
[[nodiscard]] bool on_gui_thread() noexcept;

}  // namespace moravel::platform

namespace moravel::platform {

// A one-shot timer on the GUI loop. GUI thread only; destroying or restarting it cancels the
// pending run.
class Timer {
 public:
  Timer() = default;
  ~Timer() { cancel(); }
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  void start(unsigned milliseconds, Closure closure);
  void cancel() noexcept;
  [[nodiscard]] bool pending() const noexcept { return source_id_ != 0; }

 private:
  static int fire(void* data) noexcept;
  unsigned source_id_ = 0;
  Closure closure_;
};

}  // namespace moravel::platform
