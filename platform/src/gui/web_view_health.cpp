#include "platform/web_view_health.hpp"

#include <fmt/format.h>
#include <gio/gio.h>

#include <memory>

#include "platform/signal.hpp"
#include "web_view_window_native.hpp"

namespace moravel::platform {
namespace {

// Load failures that are someone's decision rather than a fault: a navigation the policy
// cancelled, a response turned into a download, a load replaced by another.
bool is_deliberate(const GError* error) {
  return g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
         g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
         g_error_matches(error, WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD) ||
         g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

std::string network_reason(const GError* error) {
  if (error->domain == G_RESOLVER_ERROR) return "The server's address could not be found.";
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED)) return "The server refused the connection.";
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE) ||
      g_error_matches(error, G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE)) {
    return "There is no network connection.";
  }
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) return "The server took too long to answer.";
  return fmt::format("The page could not be loaded: {}", error->message);
}

std::string tls_reason(GTlsCertificateFlags flags) {
  if ((flags & G_TLS_CERTIFICATE_UNKNOWN_CA) != 0) return "The server's certificate is not from a trusted authority.";
  if ((flags & G_TLS_CERTIFICATE_BAD_IDENTITY) != 0) return "The server's certificate is for a different site.";
  if ((flags & G_TLS_CERTIFICATE_EXPIRED) != 0) return "The server's certificate has expired.";
  if ((flags & G_TLS_CERTIFICATE_REVOKED) != 0) return "The server's certificate has been revoked.";
  if ((flags & G_TLS_CERTIFICATE_NOT_ACTIVATED) != 0) return "The server's certificate is not valid yet.";
  return "The server's certificate could not be verified.";
}

gboolean on_load_failed(const WebViewHealthHandlers& handlers, gchar* uri, GError* error) noexcept {
  if (error == nullptr || is_deliberate(error)) return FALSE;
  if (auto& handler = handlers.load_failed) {
    handler(LoadFailure{LoadFailure::Kind::Network, uri != nullptr ? uri : "", network_reason(error)});
  }
  return TRUE;
}

gboolean on_tls_failed(const WebViewHealthHandlers& handlers, gchar* uri, GTlsCertificateFlags flags) noexcept {
  // Never bypassed: the page is replaced by the explanation and nothing else is offered.
  if (auto& handler = handlers.load_failed) {
    handler(LoadFailure{LoadFailure::Kind::Tls, uri != nullptr ? uri : "", tls_reason(flags)});
  }
  return TRUE;
}

void on_load_changed(const WebViewHealthHandlers& handlers, WebKitWebView* view, WebKitLoadEvent event) noexcept {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  // The committed load's own main resource: the view's "uri" can still name the address of a
  // load that failed just before built-in content replaced it.
  WebKitWebResource* resource = webkit_web_view_get_main_resource(view);
  const char* uri = resource != nullptr ? webkit_web_resource_get_uri(resource) : nullptr;
  if (uri == nullptr || !g_str_has_prefix(uri, "https:")) return;
  if (auto& handler = handlers.page_committed) handler(uri);
}

void on_process_terminated(const WebViewHealthHandlers& handlers, WebKitWebProcessTerminationReason reason) noexcept {
  // A termination we asked for is not an accident.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  if (auto& handler = handlers.content_process_ended) {
    handler(reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? ContentProcessEnd::MemoryLimit
                                                               : ContentProcessEnd::Crashed);
  }
}

}  // namespace

void watch_web_view_health(WebViewWindow& window, WebViewHealthHandlers handlers) {
  WebKitWebView* view = window.native().web_view;
  // One handler set shared by the four connections; it goes with the last of them.
  auto shared = std::make_shared<const WebViewHealthHandlers>(std::move(handlers));
  connect_signal<gboolean(WebKitWebView*, WebKitLoadEvent, gchar*, GError*)>(
      view, "load-failed", [shared](WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error) {
        return on_load_failed(*shared, uri, error);
      });
  connect_signal<gboolean(WebKitWebView*, gchar*, GTlsCertificate*, GTlsCertificateFlags)>(
      view, "load-failed-with-tls-errors",
      [shared](WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags flags) {
        return on_tls_failed(*shared, uri, flags);
      });
  connect_signal<void(WebKitWebView*, WebKitLoadEvent)>(
      view, "load-changed",
      [shared](WebKitWebView* source, WebKitLoadEvent event) { on_load_changed(*shared, source, event); });
  connect_signal<void(WebKitWebView*, WebKitWebProcessTerminationReason)>(
      view, "web-process-terminated",
      [shared](WebKitWebView*, WebKitWebProcessTerminationReason reason) { on_process_terminated(*shared, reason); });
}

void show_local_page(WebViewWindow& window, const std::string& html) {
  webkit_web_view_load_html(window.native().web_view, html.c_str(), "about:blank");
}

void load_url(WebViewWindow& window, const std::string& url) {
  webkit_web_view_load_uri(window.native().web_view, url.c_str());
}

void watch_network(std::function<void(bool available)> changed) {
  // The default monitor lives as long as the process; so does this handler.
  connect_signal<void(GNetworkMonitor*, gboolean)>(
      g_network_monitor_get_default(), "network-changed",
      [changed = std::move(changed)](GNetworkMonitor*, gboolean available) { changed(available != FALSE); });
}

}  // namespace moravel::platform
