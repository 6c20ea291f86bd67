#pragma once
// One top-level GTK window holding one WebKit web view. GUI thread only.
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_drop.hpp"
#include "platform/navigation_request.hpp"
#include "platform/result.hpp"

namespace moravel::platform {

struct WebViewWindowOptions {
  std::string label;
  std::string title;
  std::string url;  // loaded once the window exists
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool centered = true;
  std::span<const unsigned char> icon_rgba;  // square, 8-bit RGBA; empty for none
  int icon_size = 0;
  std::array<double, 3> background{1.0, 1.0, 1.0};  // red, green, blue in [0, 1]
  bool developer_extras = false;
  std::filesystem::path data_dir;  // persistent website data
  std::filesystem::path cache_dir;
  // An extra certificate (PEM) trusted, on top of the system's authorities, for `trusted_host`
  // and for the other host names it is issued to.
  std::string extra_certificate_pem;
  std::string trusted_host;
  bool sandbox = false;  // confine the web content processes
};

struct WebViewWindowHandlers {
  // Asked for every navigation the web view is about to perform, in any frame; false cancels it.
  std::function<bool(const NavigationRequest&)> decide_navigation;
  // Asked for every document response, the main frame's and the frames'; false refuses it and
  // the frame keeps what it showed. Unset: the web view's own handling.
  std::function<bool(const ResponseRequest&)> decide_response;
  // A link's click or a form's submission asked for a new window (target "_blank", a middle
  // click), in the page or in a frame; the web view never opens one. A script's window.open
  // keeps the web view's own handling.
  std::function<void(const NavigationRequest&)> new_window_requested;
  // Files dropped on the web view. The page never sees them; nothing has to listen.
  std::function<void(const FileDrop&)> files_dropped;
  // The window manager or the user asked to close the window; the window stays open.
  std::function<void()> close_requested;
  // Run in order once the widgets exist, before the page is requested: where the page's
  // features attach themselves (page scripts, load and download handlers).
  std::vector<std::function<void(class WebViewWindow&)>> before_load;
  // Run in order once the page is requested, before the window is shown: where the window's
  // features attach themselves (menu bar, saved geometry). The web processes start meanwhile.
  std::vector<std::function<void(class WebViewWindow&)>> before_show;
  // Told as each step of the creation ends ("web context", "web view", "window", "page features
  // attached", "load requested", "window features attached", "shown"), for the start-up timeline.
  std::function<void(std::string_view step)> progress;
};

class WebViewWindow {
 public:
  struct Native;

  static Result<std::unique_ptr<WebViewWindow>> create(const WebViewWindowOptions& options,
                                                       WebViewWindowHandlers handlers);
  ~WebViewWindow();
  WebViewWindow(const WebViewWindow&) = delete;
  WebViewWindow& operator=(const WebViewWindow&) = delete;

  [[nodiscard]] const std::string& label() const noexcept;

  // Fire-and-forget; `failed` hears about a script the web view refused to run.
  void evaluate_script(const std::string& script, std::function<void(const Error&)> failed = {});
  void reload();

  void show();
  void deiconify();
  void present();
  // As present(); on Wayland an activation token handed over by whoever asked (a launcher, the
  // desktop's shortcut service) lets the compositor grant the focus. Empty: a plain present.
  void present(const std::string& activation_token);

  Native& native() noexcept { return *native_; }

 private:
  explicit WebViewWindow(std::unique_ptr<Native> native);
  std::unique_ptr<Native> native_;
};

}  // namespace moravel::platform
