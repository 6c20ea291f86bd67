#pragma once
// Downloads of a window's web view, as plain events delivered on the GUI thread, and the hooks
// that receive them. Plain values: the handler's logic tests without a toolkit.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace moravel::platform {

class WebViewWindow;

// Tells one download from every other of the process, two of the same URL included: the same
// number in its requested, refused and finished events, never given to another download.
using DownloadId = std::uint64_t;

// The web view has the response and needs a destination. The handler may replace
// `destination`; its true lets the download run into whatever `destination` then holds, its
// false cancels the download.
struct DownloadRequested {
  DownloadId id = 0;
  std::string url;  // the download's absolute URL as text
  std::filesystem::path destination;
};

// The transfer has ended. `success` is false when it failed or was cancelled, including a
// cancel that the handler asked for; `path` is the destination written, on success only.
struct DownloadFinished {
  DownloadId id = 0;
  std::string url;  // the same text as in the download's requested event
  std::optional<std::filesystem::path> path;
  bool success = false;
};

// Turned away without a dialog because too many downloads already wait for theirs (a page
// starting downloads in a loop). The download is cancelled; its finished event still follows.
struct DownloadRefused {
  DownloadId id = 0;
  std::string url;
  std::size_t waiting = 0;  // downloads waiting for the save dialog when this one came
};

using DownloadEvent = std::variant<DownloadRequested, DownloadFinished, DownloadRefused>;

// Downloads ask for a destination one at a time: a download that arrives while the handler is
// deciding another waits its turn, up to this many; any further one is refused. A user can work
// through a few dialogs that one action of the page started (an export of several files), while
// a page looping over downloads cannot pile up dialogs, or held network transfers, without end.
inline constexpr std::size_t max_waiting_downloads = 8;

struct DownloadHooks {
  // The destination the web view proposes for a download of `url` whose server or page
  // suggests `suggested_name`.
  std::function<std::filesystem::path(const std::string& url, const std::string& suggested_name)> propose;
  // The single handler of every event; its result only counts for a requested event. Requested
  // events come one at a time: the handler may run a modal dialog, and no other download's
  // requested event is delivered until it has answered.
  std::function<bool(WebViewWindow& window, DownloadEvent& event)> handle;
};

}  // namespace moravel::platform
