#include "platform/web_view_health.hpp"

#include <fmt/format.h>
#include <gio/gio.h>

#include <memory>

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

WebViewHealthHandlers& handlers_of(gpointer data) { return *static_cast<WebViewHealthHandlers*>(data); }

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) noexcept {
  if (error == nullptr || is_deliberate(error)) return FALSE;
  if (auto& handler = handlers_of(data).load_failed) {
    handler(LoadFailure{LoadFailure::Kind::Network, uri != nullptr ? uri : "", network_reason(error)});
  }
  return TRUE;
}

gboolean on_tls_failed(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags flags, gpointer data) noexcept {
  // Never bypassed: the page is replaced by the explanation and nothing else is offered.
  if (auto& handler = handlers_of(data).load_failed) {
    handler(LoadFailure{LoadFailure::Kind::Tls, uri != nullptr ? uri : "", tls_reason(flags)});
  }
  return TRUE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) noexcept {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  // The committed load's own main resource: the view's "uri" can still name the address of a
  // load that failed just before built-in content replaced it.
  WebKitWebResource* resource = webkit_web_view_get_main_resource(view);
  const char* uri = resource != nullptr ? webkit_web_resource_get_uri(resource) : nullptr;
  if (uri == nullptr || !g_str_has_prefix(uri, "https:")) return;
  if (auto& handler = handlers_of(data).page_committed) handler(uri);
}

void on_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) noexcept {
  // A termination we asked for is not an accident.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  if (auto& handler = handlers_of(data).content_process_ended) {
    handler(reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? ContentProcessEnd::MemoryLimit
                                                               : ContentProcessEnd::Crashed);
  }
}

void free_handlers(gpointer data, GClosure*) noexcept { delete static_cast<WebViewHealthHandlers*>(data); }

void on_network_changed(GNetworkMonitor*, gboolean available, gpointer data) noexcept {
  (*static_cast<std::function<void(bool)>*>(data))(available != FALSE);
}

}  // namespace

void watch_web_view_health(WebViewWindow& window, WebViewHealthHandlers handlers) {
  WebKitWebView* view = window.native().web_view;
  // One handler set per signal connection; each connection frees its own copy.
  g_signal_connect_data(view, "load-failed", G_CALLBACK(on_load_failed), new WebViewHealthHandlers(handlers),
                        free_handlers, G_CONNECT_DEFAULT);
  g_signal_connect_data(view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_failed),
                        new WebViewHealthHandlers(handlers), free_handlers, G_CONNECT_DEFAULT);
  g_signal_connect_data(view, "load-changed", G_CALLBACK(on_load_changed), new WebViewHealthHandlers(handlers),
                        free_handlers, G_CONNECT_DEFAULT);
  g_signal_connect_data(view, "web-process-terminated", G_CALLBACK(on_process_terminated),
                        new WebViewHealthHandlers(std::move(handlers)), free_handlers, G_CONNECT_DEFAULT);
}

void show_local_page(WebViewWindow& window, const std::string& html) {
  webkit_web_view_load_html(window.native().web_view, html.c_str(), "about:blank");
}

void load_url(WebViewWindow& window, const std::string& url) {
  webkit_web_view_load_uri(window.native().web_view, url.c_str());
}

void watch_network(std::function<void(bool available)> changed) {
  // The default monitor lives as long as the process; so does this handler.
  g_signal_connect_data(g_network_monitor_get_default(), "network-changed", G_CALLBACK(on_network_changed),
                        new std::function<void(bool)>(std::move(changed)),
                        [](gpointer data, GClosure*) noexcept { delete static_cast<std::function<void(bool)>*>(data); },
                        G_CONNECT_DEFAULT);
}

}  // namespace moravel::platform
