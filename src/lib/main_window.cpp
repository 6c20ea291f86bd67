#include "lib/main_window.hpp"

#include <memory>

#include "download/download.hpp"
#include "flush/flush.hpp"
#include "lib/build_config.hpp"
#include "lib/navigation.hpp"
#include "lib/outside_opens.hpp"
#include "lib/page_events.hpp"
#include "lib/page_recovery.hpp"
#include "lib/spelling.hpp"
#include "lib/startup_timeline.hpp"
#include "logging/log.hpp"
#include "notifications/notification_service.hpp"
#include "page_bridge/attach.hpp"
#include "platform/color_scheme.hpp"
#include "platform/first_load.hpp"
#include "platform/language_names.hpp"
#include "platform/menu.hpp"
#include "platform/spell_checking.hpp"
#include "platform/web_view_window.hpp"
#include "platform/xdg_dirs.hpp"
#include "window_state/attach_window.hpp"

namespace moravel {
namespace {

platform::WebViewWindowOptions main_window_options() {
  const BuildConfig& config = build_config();
  platform::WebViewWindowOptions options;
  options.label = std::string(main_window_label);
  options.title = std::string(config.product_name);
  options.url = std::string(config.app_url);
  options.width = 1280;
  options.height = 832;
  options.min_width = 640;
  options.min_height = 480;
  options.centered = true;
  options.icon_rgba = config.icon_rgba;
  options.icon_size = 32;
  options.background = {230.0 / 255.0, 230.0 / 255.0, 224.0 / 255.0};
  options.developer_extras = true;
  const std::string app_id(config.app_id);
  options.data_dir = platform::data_dir().value_or("/tmp") / app_id / "webview";
  options.cache_dir = platform::cache_dir().value_or("/tmp") / app_id / "webview";
  options.extra_certificate_pem = std::string(config.dev_cert_pem);
  options.trusted_host = std::string(config.app_host);
  options.sandbox = true;
  return options;
}

// The page reaches the shell only through the bridge. Without it the app still works as a plain
// page, so a bridge that cannot be built is logged and the window goes on.
void attach_bridge(const platform::AppHandle& app, platform::WebViewWindow& window,
                   const std::shared_ptr<OutsideOpens>& outside) {
  std::vector<page_bridge::BridgeFeature> features;
  if (auto commands = app.service<notifications::NotificationCommands>()) {
    features.push_back(notifications::bridge_feature(std::move(commands)));
  }
  auto open_url = [outside](const std::string& url, bool user_action) {
    return outside->open(url, user_action ? OpenCause::User : OpenCause::Script);
  };
  auto attached = page_bridge::attach_page_bridge(window, build_config().app_url, std::move(features), open_url);
  if (!attached) log::error(log::target::lib, "could not install the page bridge: {}", attached.error().message);
}

}  // namespace

Result<void> build_main_window(const platform::AppHandle& app, std::function<void()> after_first_load) {
  // Before the first paint, so that a dark desktop never flashes a light page.
  platform::follow_desktop_color_scheme();
  platform::WebViewWindowHandlers handlers;
  // The page's navigations, the responses its main frame would show and its open_url calls share
  // one limit on what reaches the desktop.
  auto outside = std::make_shared<OutsideOpens>(app);
  handlers.decide_navigation = [outside](const platform::NavigationRequest& request) {
    return on_main_navigation(*outside, request);
  };
  handlers.decide_response = [outside](const platform::ResponseRequest& response) {
    return on_main_response(*outside, response);
  };
  handlers.new_window_requested = [outside](const platform::NavigationRequest& request) {
    on_main_new_window(*outside, request);
  };
  // Dropped files stop at the toolkit and the page never hears of them; the shell has no use
  // for them, so handlers.files_dropped stays empty.
  // The close button never closes at once: the page flushes first.
  handlers.close_requested = [app] {
    // The window's state is taken while it is surely there; the final exit saves it.
    if (auto store = app.service<window_state::WindowStateStore>()) store->close_requested(main_window_label);
    request_quit(app);
  };
  handlers.progress = [](std::string_view step) { startup_mark(step); };
  // What the page needs from its first request on.
  handlers.before_load.push_back([after = std::move(after_first_load)](platform::WebViewWindow& window) {
    platform::watch_first_load(window, {
                                           .web_process_starting = [] { startup_mark("web process launching"); },
                                           .started = [] { startup_mark("first request"); },
                                           .committed = [] { startup_mark("load committed"); },
                                           .settled = after,
                                       });
  });
  handlers.before_load.push_back(
      [app, outside](platform::WebViewWindow& window) { attach_bridge(app, window, outside); });
  handlers.before_load.push_back([app](platform::WebViewWindow& window) { attach_page_recovery(app, window); });
  handlers.before_load.push_back(attach_download_handler);
  // What the window needs before its first frame, done while the web processes start. The bar
  // is in place before the first frame; the setup step fills it with the menu.
  handlers.before_show.push_back(platform::attach_menu_bar);
  // Keep this hook last: the saved geometry applies to the finished window, and shows it.
  handlers.before_show.push_back([app](platform::WebViewWindow& window) {
    if (auto store = app.service<window_state::WindowStateStore>()) window_state::attach_window(*store, window);
  });
  auto window = platform::WebViewWindow::create(main_window_options(), std::move(handlers));
  if (!window) return Unexpected(std::move(window).error());
  app.add_window(std::move(window).value());
  return {};
}

void start_spell_checking(const platform::AppHandle& app) {
  platform::WebViewWindow* window = app.window(main_window_label);
  if (window == nullptr) return;
  // The languages are the user's locale environment, not a setting of ours.
  platform::enable_spell_checking(*window, spelling_languages(platform::language_names(), installed_dictionaries()));
}

}  // namespace moravel
