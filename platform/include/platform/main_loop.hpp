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
