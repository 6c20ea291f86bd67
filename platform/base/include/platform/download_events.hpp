#pragma once
// Downloads of a window's web view, as two plain events delivered on the GUI thread, and the
// hooks that receive them. Plain values: the handler's logic tests without a toolkit.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace moravel::platform {

class WebViewWindow;

// The web view has the response and needs a destination. The handler may replace
// `destination`; its true lets the download run into whatever `destination` then holds, its
// false cancels the download.
struct DownloadRequested {
  std::string url;  // the download's absolute URL as text
  std::filesystem::path destination;
};

// The transfer has ended. `success` is false when it failed or was cancelled, including a
// cancel that the handler asked for; `path` is the destination written, on success only.
struct DownloadFinished {
  std::string url;  // the same text as in the download's requested event
  std::optional<std::filesystem::path> path;
  bool success = false;
};

using DownloadEvent = std::variant<DownloadRequested, DownloadFinished>;

struct DownloadHooks {
  // The destination the web view proposes for a download of `url` whose server or page
  // suggests `suggested_name`.
  std::function<std::filesystem::path(const std::string& url, const std::string& suggested_name)> propose;
  // The single handler of both events; its result only counts for a requested event.
  std::function<bool(WebViewWindow& window, DownloadEvent& event)> handle;
};

}  // namespace moravel::platform
