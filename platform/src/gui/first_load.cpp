#include "platform/first_load.hpp"

#include <memory>

#include "web_view_window_native.hpp"

namespace moravel::platform {
namespace {

// Shared by the signal connections and the idle source; each holds one reference. After the
// first load the handlers stay connected but do nothing.
struct FirstLoad {
  FirstLoadHandlers handlers;
  bool process_seen = false;
  bool started = false;
  bool committed = false;
  bool settling = false;
};

using FirstLoadPtr = std::shared_ptr<FirstLoad>;

// How long after the page was requested the deferred work waits at most for the first load to
// end. A server that takes the request and never answers holds the load open for as long as the
// connection lasts, with neither a response nor a failure; the work the page does not need still
// starts then. An ordinary first load, web process launch included, ends well within this time.
constexpr guint settle_wait_after_request_ms = 5000;

FirstLoad& first_load_of(gpointer data) { return **static_cast<FirstLoadPtr*>(data); }

void free_first_load(gpointer data, GClosure* = nullptr) noexcept { delete static_cast<FirstLoadPtr*>(data); }

gboolean on_settled(gpointer data) noexcept {
  if (auto& handler = first_load_of(data).handlers.settled) handler();
  return G_SOURCE_REMOVE;
}

void settle(const FirstLoadPtr& state) {
  if (state->settling) return;
  state->settling = true;
  // Not from inside the signal: the load's own handlers and the first frame go first.
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, on_settled, new FirstLoadPtr(state),
                  [](gpointer data) noexcept { free_first_load(data); });
}

gboolean on_settle_overdue(gpointer data) noexcept {
  settle(*static_cast<FirstLoadPtr*>(data));
  return G_SOURCE_REMOVE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) noexcept {
  const FirstLoadPtr& state = *static_cast<FirstLoadPtr*>(data);
  if (state->settling) return;
  if (event == WEBKIT_LOAD_STARTED && !state->started) {
    state->started = true;
    if (state->handlers.started) state->handlers.started();
  } else if (event == WEBKIT_LOAD_COMMITTED && !state->committed) {
    state->committed = true;
    if (state->handlers.committed) state->handlers.committed();
  } else if (event == WEBKIT_LOAD_FINISHED) {
    settle(state);
  }
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer data) noexcept {
  settle(*static_cast<FirstLoadPtr*>(data));
  return FALSE;  // the failure is someone else's to handle
}

gboolean on_tls_failed(WebKitWebView*, gchar*, GTlsCertificate*, GTlsCertificateFlags, gpointer data) noexcept {
  settle(*static_cast<FirstLoadPtr*>(data));
  return FALSE;
}

void on_web_process(WebKitWebContext*, gpointer data) noexcept {
  FirstLoad& state = first_load_of(data);
  if (state.process_seen) return;
  state.process_seen = true;
  if (state.handlers.web_process_starting) state.handlers.web_process_starting();
}

void connect(gpointer instance, const char* signal, GCallback callback, const FirstLoadPtr& state) {
  g_signal_connect_data(instance, signal, callback, new FirstLoadPtr(state), free_first_load, G_CONNECT_DEFAULT);
}

}  // namespace

void watch_first_load(WebViewWindow& window, FirstLoadHandlers handlers) {
  auto state = std::make_shared<FirstLoad>();
  state->handlers = std::move(handlers);
  WebViewWindow::Native& native = window.native();
  connect(native.web_view, "load-changed", G_CALLBACK(on_load_changed), state);
  connect(native.web_view, "load-failed", G_CALLBACK(on_load_failed), state);
  connect(native.web_view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_failed), state);
  connect(native.context.get(), "initialize-web-extensions", G_CALLBACK(on_web_process), state);
  // Armed now, as the page is requested, and not at the first response: a load that never gets
  // one must not hold the deferred work back for ever.
  g_timeout_add_full(G_PRIORITY_DEFAULT, settle_wait_after_request_ms, on_settle_overdue, new FirstLoadPtr(state),
                     [](gpointer owned) noexcept { free_first_load(owned); });
}

}  // namespace moravel::platform
