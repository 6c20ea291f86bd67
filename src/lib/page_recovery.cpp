/*
 * Replaces failed loads and crashed content processes in the main web view with a local page, then
 * brings the app URL back. One RecoveryState per attach is shared by every handler. The handlers
 * hold it strongly, while the retry timer's callback holds it only weakly. A committed page clears
 * the local-page flag, cancels any pending retry and tells the policy. A load failure or a
 * content-process end asks RecoveryPolicy whether to keep the page, how long to wait, or whether
 * to reload at once. A network that comes back while a local page shows triggers an immediate
 * retry.
 */
#include "lib/page_recovery.hpp"

#include <memory>

#include "lib/build_config.hpp"
#include "lib/local_pages.hpp"
#include "lib/navigation.hpp"
#include "lib/page_events.hpp"
#include "lib/recovery_policy.hpp"
#include "logging/log.hpp"
#include "platform/main_loop.hpp"
#include "platform/url.hpp"
#include "platform/web_view_health.hpp"

namespace moravel {
namespace {

struct RecoveryState {
  explicit RecoveryState(platform::AppHandle handle) : app(std::move(handle)) {}
  platform::AppHandle app;
  RecoveryPolicy policy;
  platform::Timer retry;
  // Set by show_page and cleared when a page commits; the timer and network callbacks retry only
  // while it holds.
  bool showing_local_page = false;
  // Starts false, so any load failure before the first commit shows the local page.
  bool app_page_shown = false;  // an https page of the app has committed since the last local page
};

void with_main_window(const platform::AppHandle& app, const std::function<void(platform::WebViewWindow&)>& use) {
  if (platform::WebViewWindow* window = app.window(main_window_label)) use(*window);
}

void retry_now(const std::shared_ptr<RecoveryState>& state) {
  // Cancelling first keeps a retry started by the network or by a content end from being repeated
  // when a still-pending timer fires.
  state->retry.cancel();
  with_main_window(state->app, [](platform::WebViewWindow& window) {
    platform::load_url(window, std::string(build_config().app_url));
  });
}

void show_page(const std::shared_ptr<RecoveryState>& state, const LocalPage& page) {
  state->showing_local_page = true;
  // Cleared so that a failure outside the app before the next commit still shows the local page,
  // rather than keeping a broken one.
  state->app_page_shown = false;
  with_main_window(state->app, [&page](platform::WebViewWindow& window) {
    platform::show_local_page(window, render_local_page(build_config().product_name, page));
  });
}

bool failed_in_app(const platform::LoadFailure& failure) {
  const auto url = platform::Url::parse(failure.uri);
  return url && is_in_app_url(*url, build_config().app_host);
}

// Example: an outside URL failing after an app page committed returns KeepPage. The same failure
// before any commit, or any failure inside the app, shows the local page.
void on_load_failed(const std::shared_ptr<RecoveryState>& state, const platform::LoadFailure& failure) {
  // Nothing is logged for an outside page that does not answer: the page chose it, and a page
  // that keeps trying would fill the log.
  if (after_load_failure(failed_in_app(failure), state->app_page_shown) == AfterLoadFailure::KeepPage) return;
  log::warn(log::target::lib, "could not load the app: {}", failure.reason);
  const bool tls = failure.kind == platform::LoadFailure::Kind::Tls;
  show_page(state, LocalPage{tls ? "This connection is not secure" : "Moravel can't reach your writing right now",
                             failure.reason, "Retry", build_config().app_url});
  // Each call lengthens the next wait, following the policy's doubling schedule.
  const auto delay = state->policy.next_retry_delay();
  // The seconds become milliseconds for the timer: 4 s becomes 4000. The weak pointer lets state
  // die without the timer keeping it alive.
  state->retry.start(static_cast<unsigned>(std::chrono::milliseconds(delay).count()), [weak = std::weak_ptr(state)] {
    // Rechecking the flag skips the reload when an app page committed while the timer ran.
    if (auto alive = weak.lock(); alive && alive->showing_local_page) retry_now(alive);
  });
}

void on_content_process_ended(const std::shared_ptr<RecoveryState>& state, platform::ContentProcessEnd end) {
  log::warn(log::target::lib, "the web content process ended unexpectedly: {}",
            end == platform::ContentProcessEnd::MemoryLimit ? "it exceeded its memory limit" : "it crashed");
  // A first end, or one over a minute after the previous end, reloads at once. A second end within
  // a minute shows the stopped page instead, and waits for the user.
  if (state->policy.content_process_ended(RecoveryPolicy::Clock::now()) == RecoveryPolicy::AfterContentEnd::Reload) {
    retry_now(state);
    return;
  }
  show_page(state, LocalPage{"The page stopped unexpectedly",
                             "Your writing app stopped twice in a short time. Reload it when you are ready.", "Reload",
                             build_config().app_url});
}

}  // namespace

void attach_page_recovery(const platform::AppHandle& app, platform::WebViewWindow& window) {
  auto state = std::make_shared<RecoveryState>(app);
  platform::WebViewHealthHandlers handlers;
  handlers.load_failed = [state](const platform::LoadFailure& failure) { on_load_failed(state, failure); };
  handlers.content_process_ended = [state](platform::ContentProcessEnd end) { on_content_process_ended(state, end); };
  // Only the app's pages commit in the main frame: its outside responses are refused.
  handlers.page_committed = [state](const std::string&) {
    state->showing_local_page = false;
    state->app_page_shown = true;
    state->retry.cancel();
    state->policy.page_loaded();
  };
  platform::watch_web_view_health(window, std::move(handlers));
  // Only the transition to available matters, and only while a local page is up.
  platform::watch_network([state](bool available) {
    if (available && state->showing_local_page) retry_now(state);
  });
}

}  // namespace moravel
