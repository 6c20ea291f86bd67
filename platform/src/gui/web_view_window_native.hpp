#pragma once
// The toolkit objects behind a WebViewWindow, for the rest of the platform layer.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/gobject_ptr.hpp"
#include "platform/web_view_window.hpp"

namespace moravel::platform {

struct WebViewWindow::Native {
  std::string label;
  WebViewWindowHandlers handlers;
  GtkWidget* window = nullptr;  // owned by GTK's toplevel list; destroyed in ~WebViewWindow
  GtkWidget* box = nullptr;     // vertical box: optional menu bar above the web view
  WebKitWebView* web_view = nullptr;
  GObjectPtr<WebKitWebContext> context;

  // The current drag's file paths, read from its text/uri-list when the web view fetched it.
  GObjectPtr<GdkDragContext> drag;  // held, so that a later drag cannot reuse its address
  std::optional<std::vector<std::string>> drag_paths;
};

// The navigation questions of the web view, for the shell's rule (navigation_policy.cpp).
void connect_navigation_policy(WebViewWindow::Native& native);

// File drops stopped at the toolkit (file_drops.cpp).
void connect_file_drops(WebViewWindow::Native& native);

}  // namespace moravel::platform
