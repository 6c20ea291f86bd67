#include "capture/capture.hpp"

#include "capture/activation_token.hpp"
#include "lib/page_events.hpp"
#include "logging/log.hpp"
#include "platform/web_view_window.hpp"

namespace moravel {

void show_main_window(const platform::AppHandle& app, std::string activation_token) {
  // Any process of the user may send a token; the window is still brought forward without one.
  if (auto fault = activation_token_fault(activation_token)) {
    log::warn(log::target::capture, "dropped an activation token: {}", *fault);
    activation_token.clear();
  }
  app.post([app, activation_token = std::move(activation_token)] {
    platform::WebViewWindow* window = app.window(main_window_label);
    if (window == nullptr) return;
    // The order matters: focusing only takes effect on a visible window.
    window->show();
    window->deiconify();
    window->present(activation_token);
  });
}

void open_capture(const platform::AppHandle& app, std::string activation_token) {
  show_main_window(app, std::move(activation_token));
  dispatch_page_event(app, page_event_capture);
}

}  // namespace moravel
