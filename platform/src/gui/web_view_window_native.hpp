#pragma once
// The toolkit objects behind a WebViewWindow, for the rest of the platform layer.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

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
};

}  // namespace moravel::platform
