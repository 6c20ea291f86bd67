#include "capture/capture.hpp"

#include "lib/page_events.hpp"
#include "platform/web_view_window.hpp"

namespace moravel {

void show_main_window(const platform::AppHandle& app) {
  app.post([app] {
    platform::WebViewWindow* window = app.window(main_window_label);
    if (window == nullptr) return;
    // The order matters: focusing only takes effect on a visible window.
    window->show();
    window->deiconify();
    window->present();
  });
}

void open_capture(const platform::AppHandle& app) {
  show_main_window(app);
  dispatch_page_event(app, page_event_capture);
}

}  // namespace moravel
