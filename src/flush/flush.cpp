#include "flush/flush.hpp"

#include "flush/flush_coordinator.hpp"
#include "lib/page_events.hpp"

namespace moravel {
namespace {

// The one pending flush of the process. It outlives every waiter thread, which may still run
// while the process exits.
FlushCoordinator& coordinator() {
  static auto* instance = new FlushCoordinator(std::chrono::seconds(5));
  return *instance;
}

FlushCoordinator::Dispatch dispatcher(const platform::AppHandle& app) {
  return [app](std::string_view event) { dispatch_page_event(app, event); };
}

}  // namespace

void request_quit(const platform::AppHandle& app) {
  coordinator().request_quit(dispatcher(app), [app] { app.exit(0); });
}

void request_quit_then(const platform::AppHandle& app, std::function<void()> continuation) {
  coordinator().request_quit(dispatcher(app), std::move(continuation));
}

void request_reload(const platform::AppHandle& app) {
  coordinator().request_reload(dispatcher(app), [app] { reload_main_view(app); });
}

void acknowledge_flush(FlushKind kind) { coordinator().acknowledge(kind); }

}  // namespace moravel
