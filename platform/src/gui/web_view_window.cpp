/*
 * Builds a top-level GTK window holding a WebKit web view, each window with its own web context.
 * create adds geometry, icon and background, and wires navigation policy, file drops and close
 * requests. It then runs the before_load hooks, starts the first load, runs the before_show hooks
 * and shows everything, reporting each step to progress. Native owns the toolkit objects and is
 * the user data of signal handlers, so the destructor cuts those handlers first.
 */
#include "platform/web_view_window.hpp"

#include <fmt/format.h>

#include <cmath>
#include <vector>

#include <gdk/gdkx.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include "platform/main_loop.hpp"
#include "web_view_window_native.hpp"

namespace moravel::platform {
namespace {

// data is the Native given in create. Returning TRUE stops GTK's default handler from destroying
// the window, so without a close_requested handler the close button does nothing.
gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) noexcept {
  auto* native = static_cast<WebViewWindow::Native*>(data);
  if (native->handlers.close_requested) native->handlers.close_requested();
  return TRUE;  // the window stays until the application exits
}

// Takes back the std::function that evaluate_script allocated, so it is freed on every completion.
// The result value is released unread, and only an error reaches the callback, when one was given.
void on_script_finished(GObject* source, GAsyncResult* result, gpointer data) noexcept {
  std::unique_ptr<std::function<void(const Error&)>> failed(static_cast<std::function<void(const Error&)>*>(data));
  GError* raw_error = nullptr;
  GObjectPtr<JSCValue> value(webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &raw_error));
  GErrorPtr error(raw_error);
  if (error && failed && *failed) (*failed)(Error(error->message, error->code));
}

// Gives each window its own website data manager and context, rooted at data_dir and cache_dir. A
// PEM that GLib cannot parse fails the whole creation; an empty PEM skips the certificate step.
Result<GObjectPtr<WebKitWebContext>> make_context(const WebViewWindowOptions& options) {
  GObjectPtr<WebKitWebsiteDataManager> data_manager(webkit_website_data_manager_new(
      "base-data-directory", options.data_dir.c_str(), "base-cache-directory", options.cache_dir.c_str(), nullptr));
  GObjectPtr<WebKitWebContext> context(webkit_web_context_new_with_website_data_manager(data_manager.get()));
  // Only possible before the first web process starts, which is the first load.
  webkit_web_context_set_sandbox_enabled(context.get(), options.sandbox ? TRUE : FALSE);
  if (!options.extra_certificate_pem.empty()) {
    GError* raw_error = nullptr;
    GObjectPtr<GTlsCertificate> certificate(
        g_tls_certificate_new_from_pem(options.extra_certificate_pem.c_str(), -1, &raw_error));
    GErrorPtr error(raw_error);
    if (!certificate) return fail(fmt::format("the built-in certificate is unusable: {}", error->message));
    webkit_web_context_allow_tls_certificate_for_host(context.get(), certificate.get(), options.trusted_host.c_str());
    // Also for the other names it is issued to: a local server serves embedded pages of another
    // site under a second name.
    GHandle<GPtrArray, g_ptr_array_unref> names(g_tls_certificate_get_dns_names(certificate.get()));
    // A null name list runs the loop zero times. Each entry is a GBytes read with its size rather
    // than as a C string, and trusted_host is skipped because it was allowed just above.
    for (guint i = 0; names && i < names->len; ++i) {
      gsize size = 0;
      const auto* data = static_cast<const char*>(g_bytes_get_data(static_cast<GBytes*>(names->pdata[i]), &size));
      const std::string name(data != nullptr ? data : "", size);
      if (!name.empty() && name != options.trusted_host) {
        webkit_web_context_allow_tls_certificate_for_host(context.get(), certificate.get(), name.c_str());
      }
    }
  }
  return context;
}

// Gives the web view and the window's CSS the same opaque colour. Components run from 0 to 1 and
// are scaled for CSS, so {0.2, 0.4, 1.0} becomes rgb(51,102,255).
void apply_background(GtkWidget* window, WebKitWebView* web_view, const std::array<double, 3>& rgb) {
  const GdkRGBA colour{rgb[0], rgb[1], rgb[2], 1.0};
  webkit_web_view_set_background_color(web_view, &colour);
  GObjectPtr<GtkCssProvider> css(gtk_css_provider_new());
  const std::string rule = fmt::format("window {{ background-color: rgb({},{},{}); }}", std::lround(rgb[0] * 255),
                                       std::lround(rgb[1] * 255), std::lround(rgb[2] * 255));
  gtk_css_provider_load_from_data(css.get(), rule.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// icon_rgba is read as a square of icon_size pixels with alpha, 8 bits per channel and icon_size*4
// bytes per row, so size 32 takes 4096 bytes. An empty buffer or a size of zero or less sets no
// icon.
void apply_icon(GtkWindow* window, const WebViewWindowOptions& options) {
  if (options.icon_rgba.empty() || options.icon_size <= 0) return;
  GHandle<GBytes, g_bytes_unref> bytes(g_bytes_new_static(options.icon_rgba.data(), options.icon_rgba.size()));
  GObjectPtr<GdkPixbuf> icon(gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, options.icon_size,
                                                       options.icon_size, options.icon_size * 4));
  gtk_window_set_icon(window, icon.get());
}

void apply_geometry(GtkWindow* window, const WebViewWindowOptions& options) {
  gtk_window_set_default_size(window, options.width, options.height);
  GdkGeometry hints{};
  hints.min_width = options.min_width;
  hints.min_height = options.min_height;
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  if (options.centered) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
}

// A present without a real timestamp loses to the window manager's focus-stealing prevention
// when it comes from outside an input event (a global shortcut, a second launch): use the X
// server's current time then.
guint32 user_time_for(GtkWidget* widget) {
  const guint32 event_time = gtk_get_current_event_time();
  if (event_time != GDK_CURRENT_TIME) return event_time;
  GdkWindow* window = gtk_widget_get_window(widget);
  // Only an X11 window can ask the server for its time; on other backends, or before the window is
  // realized, GDK_CURRENT_TIME goes through unchanged.
  if (window != nullptr && GDK_IS_X11_WINDOW(window)) return gdk_x11_get_server_time(window);
  return GDK_CURRENT_TIME;
}

void report(const WebViewWindowHandlers& handlers, std::string_view step) {
  if (handlers.progress) handlers.progress(step);
}

}  // namespace

Result<std::unique_ptr<WebViewWindow>> WebViewWindow::create(const WebViewWindowOptions& options,
                                                             WebViewWindowHandlers handlers) {
  auto context = make_context(options);
  if (!context) return Unexpected(std::move(context).error());
  report(handlers, "web context");

  auto native = std::make_unique<Native>();
  native->label = options.label;
  native->handlers = std::move(handlers);
  native->context = std::move(context).value();
  // The view starts with a floating reference that the box takes over when packed, so this raw
  // pointer stays valid while the window holds the box.
  native->web_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", native->context.get(), nullptr));
  webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(native->web_view),
                                              options.developer_extras ? TRUE : FALSE);
  report(native->handlers, "web view");

  native->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(native->window);
  gtk_window_set_title(window, options.title.c_str());
  apply_geometry(window, options);
  apply_icon(window, options);
  apply_background(native->window, native->web_view, options.background);

  native->box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_end(GTK_BOX(native->box), GTK_WIDGET(native->web_view), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(native->window), native->box);

  // Before any feature attaches, so that a file drop never reaches another drop handler.
  connect_navigation_policy(*native);
  connect_file_drops(*native);
  // native.get() keeps the Native's address after it moves into the WebViewWindow, and the
  // destructor disconnects by that address.
  g_signal_connect(native->window, "delete-event", G_CALLBACK(on_delete_event), native.get());

  std::unique_ptr<WebViewWindow> created(new WebViewWindow(std::move(native)));
  Native& made = *created->native_;
  report(made.handlers, "window");
  // These hooks see a wired view before its first request, so whatever they attach is already in
  // place for the first page.
  for (const auto& attach : made.handlers.before_load) attach(*created);
  report(made.handlers, "page features attached");
  // The page's first request starts before the window is realised and shown, so the web
  // processes start while this process places and draws the window; the view is not mapped
  // yet, so the page paints nothing before the window is placed.
  webkit_web_view_load_uri(made.web_view, options.url.c_str());
  report(made.handlers, "load requested");
  for (const auto& attach : made.handlers.before_show) attach(*created);
  report(made.handlers, "window features attached");
  gtk_widget_show_all(made.window);
  report(made.handlers, "shown");
  return created;
}

WebViewWindow::WebViewWindow(std::unique_ptr<Native> native) : native_(std::move(native)) {}

// Only handlers connected with native_.get() as their data are cut. Destroying the toplevel also
// destroys the box and web view inside it.
WebViewWindow::~WebViewWindow() {
  // Handlers point at native_; cut them before the widgets go.
  g_signal_handlers_disconnect_by_data(native_->web_view, native_.get());
  g_signal_handlers_disconnect_by_data(native_->window, native_.get());
  gtk_widget_destroy(native_->window);
}

const std::string& WebViewWindow::label() const noexcept { return native_->label; }

// The byte length is passed explicitly and no cancellable is used, so each call ends in
// on_script_finished, which frees the heap std::function.
void WebViewWindow::evaluate_script(const std::string& script, std::function<void(const Error&)> failed) {
  webkit_web_view_evaluate_javascript(native_->web_view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, on_script_finished,
                                      new std::function<void(const Error&)>(std::move(failed)));
}

void WebViewWindow::reload() { webkit_web_view_reload(native_->web_view); }

void WebViewWindow::show() { gtk_widget_show(native_->window); }

void WebViewWindow::deiconify() { gtk_window_deiconify(GTK_WINDOW(native_->window)); }

void WebViewWindow::present() {
  gtk_window_present_with_time(GTK_WINDOW(native_->window), user_time_for(native_->window));
}

// With a non-empty token on a Wayland display the token goes to GDK first; otherwise this behaves
// exactly as present().
void WebViewWindow::present(const std::string& activation_token) {
#ifdef GDK_WINDOWING_WAYLAND
  GdkDisplay* display = gtk_widget_get_display(native_->window);
  // GDK spends the display's startup id on the next focus request, as an xdg-activation token.
  if (!activation_token.empty() && GDK_IS_WAYLAND_DISPLAY(display)) {
    gdk_wayland_display_set_startup_notification_id(display, activation_token.c_str());
  }
#endif
  present();
}

}  // namespace moravel::platform
