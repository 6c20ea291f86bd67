#pragma once
// The flush requests of the running shell: every quit, reload and update restart first lets
// the page save its drafts.
#include <functional>

#include "flush/flush_kind.hpp"
#include "platform/application.hpp"

namespace moravel {

// Quit flush, then exit with status 0.
void request_quit(const platform::AppHandle& app);
// Quit flush, then `continuation` instead of the exit (an update's restart).
void request_quit_then(const platform::AppHandle& app, std::function<void()> continuation);
// Reload flush, then reload the main web view.
void request_reload(const platform::AppHandle& app);
// The page acknowledged a flush of `kind`.
void acknowledge_flush(FlushKind kind);

}  // namespace moravel
