#include "platform/downloads.hpp"

#include <cassert>
#include <memory>
#include <utility>

#include "platform/gobject_ptr.hpp"
#include "platform/main_loop.hpp"
#include "platform/signal.hpp"
#include "platform/turn_queue.hpp"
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
  DownloadId id = 0;
  std::string url;
  std::string suggested_name;
  bool failed = false;
  // The handler holds the requested event and has not answered yet, or the download waits for
  // its turn to be put to the handler.
  bool deciding = false;
  // "finished" arrived while the handler was deciding; it is delivered after the answer, so
  // that the handler always sees a download's requested event before its finished event.
  bool finished_early = false;
};

constexpr const char* record_key = "moravel-download-record";

DownloadRecord& record_of(WebKitDownload* download) {
  return *static_cast<DownloadRecord*>(g_object_get_data(G_OBJECT(download), record_key));
}

// GUI thread only, like every download signal.
DownloadId next_download_id() {
  static DownloadId last = 0;
  return ++last;
}

// One save dialog at a time for the whole process: the handler of a requested event may run a
// modal dialog with a nested loop, and a second download decided inside that loop would open
// its dialog inside the first one's.
using DownloadPtr = GObjectPtr<WebKitDownload>;
TurnQueue<DownloadPtr>& decision_turns() {
  static TurnQueue<DownloadPtr> turns(max_waiting_downloads);
  return turns;
}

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

void deliver(DownloadRecord& record, DownloadEvent& event) {
  Wiring& wiring = *record.wiring;
  if (wiring.window == nullptr || !wiring.hooks.handle) return;
  wiring.hooks.handle(*wiring.window, event);
}

void deliver_finished(WebKitDownload* download, DownloadRecord& record) {
  DownloadFinished finished{record.id, record.url, std::nullopt, !record.failed};
  if (finished.success) finished.path = destination_of(download);
  DownloadEvent event = std::move(finished);
  deliver(record, event);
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

// The answer for one download has been given (or the download is gone): a finished event held
// back meanwhile goes out now.
void settle(WebKitDownload* download, DownloadRecord& record) {
  record.deciding = false;
  if (record.finished_early) deliver_finished(download, record);
}

void decide(const DownloadPtr& download);

// Hands the turn to the next waiting download, from the main loop rather than from here, so
// that its dialog never opens while anything of the previous decision is still on the stack.
void pass_the_turn() {
  if (auto next = decision_turns().next()) {
    post_to_gui([download = std::move(*next)] { decide(download); });
  }
}

// Runs from the main loop, outside WebKit's signal emission, holding the turn: the handler may
// run a modal dialog with a nested loop, and WebKit should not be re-entered from inside its
// own callback.
void decide(const DownloadPtr& download) {
  DownloadRecord& record = record_of(download.get());
  Wiring& wiring = *record.wiring;
  bool allowed = false;
  // A download that ended while it waited for its turn has nothing left to decide.
  if (!record.finished_early && wiring.window != nullptr && wiring.hooks.handle && wiring.hooks.propose) {
    DownloadEvent event =
        DownloadRequested{record.id, record.url, wiring.hooks.propose(record.url, record.suggested_name)};
    allowed = wiring.hooks.handle(*wiring.window, event);
    if (allowed) set_destination_or_cancel(download.get(), std::get<DownloadRequested>(event).destination);
  }
  if (!allowed && !record.finished_early) webkit_download_cancel(download.get());
  settle(download.get(), record);
  pass_the_turn();
}

void refuse(const DownloadPtr& download, std::size_t waiting) {
  DownloadRecord& record = record_of(download.get());
  DownloadEvent event = DownloadRefused{record.id, record.url, waiting};
  deliver(record, event);
  webkit_download_cancel(download.get());
  settle(download.get(), record);
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested_filename, DownloadRecord* record) noexcept {
  if (record->url.empty()) record->url = url_of(download);
  record->suggested_name = suggested_filename != nullptr ? suggested_filename : "";
  record->deciding = true;
  // Answering later is allowed: the transfer waits until a destination is set or the download
  // is cancelled. The references taken here keep the download alive until then.
  TurnQueue<DownloadPtr>& turns = decision_turns();
  const std::size_t waiting = turns.waiting();
  switch (turns.arrive(DownloadPtr::ref(download))) {
    case Turn::Now: post_to_gui([download = DownloadPtr::ref(download)] { decide(download); }); break;
    case Turn::Later: break;
    case Turn::Refused:
      post_to_gui([download = DownloadPtr::ref(download), waiting] { refuse(download, waiting); });
      break;
  }
  return TRUE;
}

void on_finished(WebKitDownload* download, DownloadRecord* record) noexcept {
  if (record->deciding) {
    record->finished_early = true;
    return;
  }
  deliver_finished(download, *record);
}

void delete_record(gpointer data) noexcept { delete static_cast<DownloadRecord*>(data); }

void on_download_started(const std::shared_ptr<Wiring>& wiring, WebKitDownload* download) noexcept {
  auto* record = new DownloadRecord{};
  record->wiring = wiring;
  record->id = next_download_id();
  record->url = url_of(download);
  // Object data outlives the signal handlers: GObject drops handlers on dispose and data on
  // finalize, so no handler can see a freed record.
  g_object_set_data_full(G_OBJECT(download), record_key, record, delete_record);
  connect_signal<gboolean(WebKitDownload*, gchar*)>(
      download, "decide-destination",
      [record](WebKitDownload* source, gchar* suggested) { return on_decide_destination(source, suggested, record); });
  connect_signal<void(WebKitDownload*, GError*)>(download, "failed",
                                                 [record](WebKitDownload*, GError*) { record->failed = true; });
  connect_signal<void(WebKitDownload*)>(download, "finished",
                                        [record](WebKitDownload* source) { on_finished(source, record); });
}

}  // namespace

void attach_downloads(WebViewWindow& window, DownloadHooks hooks) {
  assert(on_gui_thread());
  auto wiring = std::make_shared<Wiring>(Wiring{&window, std::move(hooks)});
  WebViewWindow::Native& native = window.native();
  // Each connection owns a reference to the wiring and drops it when its object goes.
  connect_signal<void(WebKitWebContext*, WebKitDownload*)>(
      native.context.get(), "download-started",
      [wiring](WebKitWebContext*, WebKitDownload* download) { on_download_started(wiring, download); });
  connect_signal<void(GtkWidget*)>(native.window, "destroy", [wiring](GtkWidget*) { wiring->window = nullptr; });
}

}  // namespace moravel::platform
