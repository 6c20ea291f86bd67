#include "platform/downloads.hpp"

#include <cassert>
#include <memory>
#include <utility>

#include "platform/gobject_ptr.hpp"
#include "platform/main_loop.hpp"
#include "web_view_window_native.hpp"

namespace moravel::platform {
namespace {

// Shared by the context's handler and every download it wires, because a download can outlive
// the window that started it.
struct Wiring {
  WebViewWindow* window = nullptr;  // null once the window is destroyed
  DownloadHooks hooks;
};

// What one download carries from one of its signals to the next. Lives as data on the
// download object, so it goes when the download does.
struct DownloadRecord {
  std::shared_ptr<Wiring> wiring;
  std::string url;
  bool failed = false;
  // The handler holds the requested event and has not answered yet.
  bool deciding = false;
  // "finished" arrived while the handler was deciding; it is delivered after the answer, so
  // that the handler always sees a download's requested event before its finished event.
  bool finished_early = false;
};

constexpr const char* record_key = "moravel-download-record";

std::string url_of(WebKitDownload* download) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  return uri != nullptr ? uri : "";
}

std::optional<std::filesystem::path> destination_of(WebKitDownload* download) {
  const char* uri = webkit_download_get_destination(download);
  if (uri == nullptr) return std::nullopt;
  GCharPtr file(g_filename_from_uri(uri, nullptr, nullptr));
  if (!file) return std::nullopt;
  return std::filesystem::path(file.get());
}

void deliver_finished(WebKitDownload* download, DownloadRecord& record) {
  Wiring& wiring = *record.wiring;
  if (wiring.window == nullptr || !wiring.hooks.handle) return;
  DownloadFinished finished{record.url, std::nullopt, !record.failed};
  if (finished.success) finished.path = destination_of(download);
  DownloadEvent event = std::move(finished);
  wiring.hooks.handle(*wiring.window, event);
}

void set_destination_or_cancel(WebKitDownload* download, const std::filesystem::path& destination) {
  // This API level takes a file URI, and only an absolute path makes one.
  GCharPtr uri(g_filename_to_uri(std::filesystem::absolute(destination).c_str(), nullptr, nullptr));
  if (uri) {
    webkit_download_set_destination(download, uri.get());
  } else {
    webkit_download_cancel(download);
  }
}

// Runs from the main loop, outside WebKit's signal emission: the handler may run a modal
// dialog with a nested loop, and WebKit should not be re-entered from inside its own callback.
void decide(const GObjectPtr<WebKitDownload>& download, const std::string& suggested_name) {
  auto& record = *static_cast<DownloadRecord*>(g_object_get_data(G_OBJECT(download.get()), record_key));
  Wiring& wiring = *record.wiring;
  bool allowed = false;
  if (wiring.window != nullptr && wiring.hooks.handle && wiring.hooks.propose) {
    DownloadEvent event = DownloadRequested{record.url, wiring.hooks.propose(record.url, suggested_name)};
    allowed = wiring.hooks.handle(*wiring.window, event);
    if (allowed) set_destination_or_cancel(download.get(), std::get<DownloadRequested>(event).destination);
  }
  if (!allowed) webkit_download_cancel(download.get());
  record.deciding = false;
  if (record.finished_early) deliver_finished(download.get(), record);
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested_filename, gpointer data) noexcept {
  auto* record = static_cast<DownloadRecord*>(data);
  if (record->url.empty()) record->url = url_of(download);
  record->deciding = true;
  // Answering later is allowed: the transfer waits until a destination is set or the download
  // is cancelled. The closure's reference keeps the download alive until then.
  post_to_gui([download = GObjectPtr<WebKitDownload>::ref(download),
               name = std::string(suggested_filename != nullptr ? suggested_filename : "")] { decide(download, name); });
  return TRUE;
}

void on_failed(WebKitDownload*, GError*, gpointer data) noexcept { static_cast<DownloadRecord*>(data)->failed = true; }

void on_finished(WebKitDownload* download, gpointer data) noexcept {
  auto* record = static_cast<DownloadRecord*>(data);
  if (record->deciding) {
    record->finished_early = true;
    return;
  }
  deliver_finished(download, *record);
}

void delete_record(gpointer data) noexcept { delete static_cast<DownloadRecord*>(data); }

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) noexcept {
  const auto& wiring = *static_cast<std::shared_ptr<Wiring>*>(data);
  auto* record = new DownloadRecord{wiring, url_of(download)};
  // Object data outlives the signal handlers: GObject drops handlers on dispose and data on
  // finalize, so no handler can see a freed record.
  g_object_set_data_full(G_OBJECT(download), record_key, record, delete_record);
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), record);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), record);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), record);
}

void on_window_destroyed(GtkWidget*, gpointer data) noexcept {
  (*static_cast<std::shared_ptr<Wiring>*>(data))->window = nullptr;
}

void free_wiring(gpointer data, GClosure*) noexcept { delete static_cast<std::shared_ptr<Wiring>*>(data); }

}  // namespace

void attach_downloads(WebViewWindow& window, DownloadHooks hooks) {
  assert(on_gui_thread());
  auto wiring = std::make_shared<Wiring>(Wiring{&window, std::move(hooks)});
  WebViewWindow::Native& native = window.native();
  // Each connection owns a reference to the wiring and drops it when its object goes.
  g_signal_connect_data(native.context.get(), "download-started", G_CALLBACK(on_download_started),
                        new std::shared_ptr<Wiring>(wiring), free_wiring, GConnectFlags{});
  g_signal_connect_data(native.window, "destroy", G_CALLBACK(on_window_destroyed), new std::shared_ptr<Wiring>(wiring),
                        free_wiring, GConnectFlags{});
}

}  // namespace moravel::platform
