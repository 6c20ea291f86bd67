#pragma once
// The process-wide bookkeeping between a download's requested and finished events: the downloads
// whose save dialog was cancelled (or that were refused) and the transfers under way. Entries
// are keyed by the download itself, never by its URL: two downloads of one URL may run at once,
// and each must finish into its own file. Each collection has its own mutex, held for one
// insertion or removal only, never across a dialog or a file operation. It also knows whether
// the error dialog is on screen.
#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include "platform/download_events.hpp"

namespace moravel::download {

struct PendingDownload {
  std::filesystem::path temporary;  // where the web view writes
  std::filesystem::path chosen;     // where the file goes once complete
  bool operator==(const PendingDownload&) const = default;
};

// The hidden name a download is written under, beside the chosen path:
// /home/ann/Documents/Chapter 3.pdf gives /home/ann/Documents/.Chapter 3.pdf.moravel-download.
[[nodiscard]] std::filesystem::path temporary_path_for(const std::filesystem::path& chosen);

// The chosen path with its folder spelled as the file system knows it (links and dot
// components resolved), so that two spellings of one file compare equal. The file itself is
// left as named: a chosen name that is a link is replaced, not followed. A folder that cannot
// be resolved is kept as it was given.
[[nodiscard]] std::filesystem::path in_real_folder(const std::filesystem::path& chosen);

using platform::DownloadId;

class DownloadRegistry {
 public:
  void decline(DownloadId id);
  // True when the download was declined; the entry is gone afterwards.
  bool take_declined(DownloadId id);

  // Records a transfer, unless another one under way already writes or publishes a file at one
  // of its two paths: two downloads sharing a temporary file would delete or publish each
  // other's data. False when refused; nothing is recorded then.
  [[nodiscard]] bool add_pending(DownloadId id, PendingDownload paths);
  // True when a transfer under way writes or publishes a file that a download saved to
  // `chosen` (spelled as in_real_folder gives it) would write or publish.
  [[nodiscard]] bool in_use(const std::filesystem::path& chosen);
  std::optional<PendingDownload> take_pending(DownloadId id);

  // One "Download failed" dialog at a time: true when none is open, and from then on one is
  // until failure_dialog_closed(). A page whose downloads all fail (an unreachable server)
  // would otherwise stack one dialog per download on the desktop.
  bool open_failure_dialog();
  void failure_dialog_closed();

 private:
  std::mutex declined_mutex_;
  std::set<DownloadId> declined_downloads_;
  std::mutex pending_mutex_;
  std::map<DownloadId, PendingDownload> pending_downloads_;
  std::atomic<bool> failure_dialog_open_{false};
};

// The one registry of the process, made on first use.
DownloadRegistry& download_registry();

}  // namespace moravel::download
