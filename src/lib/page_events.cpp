/*
 * Sends a named DOM event to the main window's page, or reloads that page, by posting the work
 * through the app handle. The window is looked up only when the posted work runs, and if it is
 * gone by then, nothing happens.
 */
#include "lib/page_events.hpp"

#include <fmt/format.h>

#include <string>

#include "logging/log.hpp"
#include "platform/web_view_window.hpp"

namespace moravel {

void dispatch_page_event(const platform::AppHandle& app, std::string_view name) {
  // The name is copied into the closure, because the string_view may not outlive this call.
  app.post([app, event = std::string(name)] {
    platform::WebViewWindow* window = app.window(main_window_label);
    if (window == nullptr) return;
    // The event names are fixed texts without quotes, so they go in unchanged.
    window->evaluate_script(fmt::format("window.dispatchEvent(new Event('{}'))", event), [event](const Error& error) {
      log::error(log::target::lib, "could not dispatch {}: {}", event, error.message);
    });
  });
}

void reload_main_view(const platform::AppHandle& app) {
  app.post([app] {
    if (platform::WebViewWindow* window = app.window(main_window_label)) window->reload();
  });
}

}  // namespace moravel
