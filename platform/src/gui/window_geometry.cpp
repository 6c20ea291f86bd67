// The toolkit's side of WindowGeometry: GTK 3 on X11 or Wayland. GTK speaks logical pixels; everything
// crossing this interface is physical, logical times the window's scale factor.
#include "platform/toolkit_window_geometry.hpp"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include <algorithm>
#include <optional>

#include "platform/gobject_ptr.hpp"
#include "web_view_window_native.hpp"

namespace moravel::platform {
namespace {

// How long a window's configure events must pause before its geometry counts as settled.
constexpr guint settle_ms = 150;

Unexpected<Error> gone() { return fail("the window no longer exists"); }

std::int32_t to_physical(int logical, int scale) { return static_cast<std::int32_t>(logical * scale); }

MonitorArea to_physical_area(const GdkRectangle& rect, int scale) {
  return {to_physical(rect.x, scale), to_physical(rect.y, scale),
          static_cast<std::uint32_t>(std::max(0, rect.width * scale)),
          static_cast<std::uint32_t>(std::max(0, rect.height * scale))};
}

// Positions may be negative on a desktop whose monitors reach left of or above the origin.
int to_logical(std::int64_t physical, int scale) {
  std::int64_t logical = physical / scale;
  if (physical % scale != 0 && physical < 0) --logical;
  return static_cast<int>(logical);
}

bool state_has(GtkWidget* widget, GdkWindowState flag) {
  GdkWindow* surface = gtk_widget_get_window(widget);
  return surface != nullptr && (gdk_window_get_state(surface) & flag) != 0;
}

class GtkWindowGeometry final : public WindowGeometry {
 public:
  explicit GtkWindowGeometry(WebViewWindow& owner) : owner_(&owner), label_(owner.label()) {
    g_weak_ref_init(&window_, owner.native().window);
  }

  ~GtkWindowGeometry() override {
    if (settle_timer_ != 0) g_source_remove(settle_timer_);
    if (auto window = alive()) {
      for (gulong handler : {configure_handler_, state_handler_}) {
        if (handler != 0) g_signal_handler_disconnect(window.get(), handler);
      }
    }
    g_weak_ref_clear(&window_);
  }

  GtkWindowGeometry(const GtkWindowGeometry&) = delete;
  GtkWindowGeometry& operator=(const GtkWindowGeometry&) = delete;

  const std::string& label() const override { return label_; }
  bool exists() const override { return static_cast<bool>(alive()); }

  Result<PixelSize> inner_size() const override {
    auto window = alive();
    if (!window) return gone();
    int width = 0;
    int height = 0;
    gtk_window_get_size(GTK_WINDOW(window.get()), &width, &height);
    const int scale = gtk_widget_get_scale_factor(window.get());
    return PixelSize{static_cast<std::uint32_t>(std::max(0, width * scale)),
                     static_cast<std::uint32_t>(std::max(0, height * scale))};
  }

  Result<PixelPosition> outer_position() const override {
    auto window = alive();
    if (!window) return gone();
    int x = 0;
    int y = 0;
    // The frame's top-left corner once mapped; before that, where GTK will ask for it.
    gtk_window_get_position(GTK_WINDOW(window.get()), &x, &y);
    const int scale = gtk_widget_get_scale_factor(window.get());
    return PixelPosition{to_physical(x, scale), to_physical(y, scale)};
  }

  Result<bool> is_maximized() const override {
    return ask([](GtkWidget* w) { return gtk_window_is_maximized(GTK_WINDOW(w)) != FALSE; });
  }
  Result<bool> is_minimized() const override {
    return ask([](GtkWidget* w) { return state_has(w, GDK_WINDOW_STATE_ICONIFIED); });
  }
  Result<bool> is_visible() const override {
    return ask([](GtkWidget* w) { return gtk_widget_get_visible(w) != FALSE; });
  }
  Result<bool> is_decorated() const override {
    return ask([](GtkWidget* w) { return gtk_window_get_decorated(GTK_WINDOW(w)) != FALSE; });
  }
  Result<bool> is_fullscreen() const override {
    return ask([](GtkWidget* w) { return state_has(w, GDK_WINDOW_STATE_FULLSCREEN); });
  }

  Result<std::vector<Monitor>> monitors() const override {
    auto window = alive();
    if (!window) return gone();
    GdkDisplay* display = gtk_widget_get_display(window.get());
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    std::vector<Monitor> found;
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
      GdkMonitor* monitor = gdk_display_get_monitor(display, i);
      if (monitor == nullptr) continue;
      GdkRectangle area{};
      GdkRectangle work_area{};
      gdk_monitor_get_geometry(monitor, &area);
      // The desktop's panels and docks left out, where it says (on X11 for the primary monitor).
      gdk_monitor_get_workarea(monitor, &work_area);
      const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
      found.push_back({to_physical_area(area, scale), to_physical_area(work_area, scale),
                       static_cast<std::uint32_t>(scale), monitor == primary});
    }
    return found;
  }

  bool has_desktop_position() const override {
#ifdef GDK_WINDOWING_WAYLAND
    auto window = alive();
    GdkDisplay* display = window ? gtk_widget_get_display(window.get()) : gdk_display_get_default();
    if (display != nullptr && GDK_IS_WAYLAND_DISPLAY(display)) return false;
#endif
    return true;
  }

  Result<PixelSize> own_frame() const override {
    auto window = alive();
    if (!window) return gone();
    // Only where positions are the desktop's is the frame ours: an X11 window manager draws it.
    if (has_desktop_position()) return PixelSize{};
    GtkWidget* widget = window.get();
    // The toolkit decides on its own title bar and builds it when the window is realized, which
    // showing it would do a moment later anyway.
    gtk_widget_realize(widget);
    struct Frame {
      GtkWidget* content;
      int height = 0;
    } frame{gtk_bin_get_child(GTK_BIN(widget))};
    // The window's internal children besides its content are the title bar it draws.
    gtk_container_forall(
        GTK_CONTAINER(widget),
        [](GtkWidget* child, gpointer data) {
          auto* found = static_cast<Frame*>(data);
          if (child == found->content || !gtk_widget_get_visible(child)) return;
          int minimum = 0;
          int natural = 0;
          gtk_widget_get_preferred_height(child, &minimum, &natural);
          found->height += std::max(minimum, natural);
        },
        &frame);
    const int scale = gtk_widget_get_scale_factor(widget);
    return PixelSize{0, static_cast<std::uint32_t>(std::max(0, frame.height * scale))};
  }

  Result<void> set_decorations(bool decorated) override {
    return act([decorated](GtkWidget* w) { gtk_window_set_decorated(GTK_WINDOW(w), decorated ? TRUE : FALSE); });
  }

  Result<void> set_outer_position(PixelPosition position) override {
    return act([position](GtkWidget* w) {
      const int scale = gtk_widget_get_scale_factor(w);
      gtk_window_move(GTK_WINDOW(w), to_logical(position.x, scale), to_logical(position.y, scale));
    });
  }

  Result<void> set_inner_size(PixelSize size) override {
    if (size.width == 0 || size.height == 0) return fail("a window cannot be 0 pixels wide or high");
    return act([size](GtkWidget* w) {
      const int scale = gtk_widget_get_scale_factor(w);
      gtk_window_resize(GTK_WINDOW(w), std::max(1, to_logical(size.width, scale)),
                        std::max(1, to_logical(size.height, scale)));
    });
  }

  Result<void> maximize() override {
    return act([](GtkWidget* w) { gtk_window_maximize(GTK_WINDOW(w)); });
  }

  Result<void> set_fullscreen(bool fullscreen) override {
    return act([fullscreen](GtkWidget* w) {
      if (fullscreen) {
        gtk_window_fullscreen(GTK_WINDOW(w));
      } else {
        gtk_window_unfullscreen(GTK_WINDOW(w));
      }
    });
  }

  Result<void> show() override {
    // Children first: a toplevel mapped before its web view is visible picks no widget for the
    // keyboard focus, and keys would then reach nothing until the user clicks into the page.
    return act([](GtkWidget* w) { gtk_widget_show_all(w); });
  }

  Result<void> focus() override {
    if (!alive()) return gone();
    owner_->present();
    return {};
  }

  void follow(WindowGeometryEvents events) override;

  void report_pending() override {
    if (settle_timer_ == 0) return;
    g_source_remove(settle_timer_);
    settle_timer_ = 0;
    report();
  }

 private:
  static gboolean on_change(GtkWidget*, GdkEvent*, gpointer data) noexcept;
  static gboolean on_settled(gpointer data) noexcept;
  void report() noexcept;

  GObjectPtr<GtkWidget> alive() const {
    return GObjectPtr<GtkWidget>(static_cast<GtkWidget*>(g_weak_ref_get(&window_)));
  }

  template <class Query>
  Result<bool> ask(Query query) const {
    auto window = alive();
    if (!window) return gone();
    return query(window.get());
  }

  template <class Request>
  Result<void> act(Request request) {
    auto window = alive();
    if (!window) return gone();
    request(window.get());
    return {};
  }

  WebViewWindow* owner_;  // valid while the widget lives: ~WebViewWindow destroys it
  std::string label_;
  mutable GWeakRef window_{};
  WindowGeometryEvents events_;
  gulong configure_handler_ = 0;
  gulong state_handler_ = 0;
  guint settle_timer_ = 0;
  std::optional<PixelSize> last_size_;
  std::optional<PixelPosition> last_position_;
};

void GtkWindowGeometry::follow(WindowGeometryEvents events) {
  events_ = std::move(events);
  auto window = alive();
  if (!window || configure_handler_ != 0) return;
  configure_handler_ = g_signal_connect(window.get(), "configure-event", G_CALLBACK(on_change), this);
  state_handler_ = g_signal_connect(window.get(), "window-state-event", G_CALLBACK(on_change), this);
}

gboolean GtkWindowGeometry::on_change(GtkWidget*, GdkEvent*, gpointer data) noexcept {
  auto* self = static_cast<GtkWindowGeometry*>(data);
  // The window manager carries out one change (maximising, a drag, new frame borders) as a
  // burst of configure events and state changes whose intermediate positions mean nothing:
  // reporting them would leave the last of them, not the place before the change, as the
  // previous position. Look once the burst has been quiet for a moment.
  if (self->settle_timer_ != 0) g_source_remove(self->settle_timer_);
  self->settle_timer_ = g_timeout_add(settle_ms, on_settled, self);
  return FALSE;
}

gboolean GtkWindowGeometry::on_settled(gpointer data) noexcept {
  auto* self = static_cast<GtkWindowGeometry*>(data);
  self->settle_timer_ = 0;
  self->report();
  return G_SOURCE_REMOVE;
}

void GtkWindowGeometry::report() noexcept {
  auto window = alive();
  if (!window || !gtk_widget_get_mapped(window.get())) return;
  auto size = inner_size();
  auto position = outer_position();
  if (!size || !position) return;
  try {
    if (size.value() != last_size_) {
      last_size_ = *size;
      if (events_.resized) events_.resized(*size);
    }
    // Where the window first appears is a placement, not a move: reporting it would overwrite
    // the position the window had before, which a restore of a maximised window still needs.
    if (last_position_ && *position != *last_position_ && events_.moved) events_.moved(*position);
    last_position_ = *position;
  } catch (...) {
    // A handler's failure must not cross into GTK.
  }
}

}  // namespace

std::unique_ptr<WindowGeometry> window_geometry(WebViewWindow& window) {
  return std::make_unique<GtkWindowGeometry>(window);
}

}  // namespace moravel::platform
