#pragma once
// The process-wide bookkeeping between a download's requested and finished events: the URLs
// whose save dialog was cancelled and the transfers under way. Each collection has its own
// mutex, held for one insertion or removal only, never across a dialog or a file operation.
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace moravel::download {

struct PendingDownload {
  std::filesystem::path temporary;  // where the web view writes
  std::filesystem::path chosen;     // where the file goes once complete
  bool operator==(const PendingDownload&) const = default;
};

// The hidden name a download is written under, beside the chosen path:
// /home/ann/Documents/Chapter 3.pdf gives /home/ann/Documents/.Chapter 3.pdf.moravel-download.
[[nodiscard]] std::filesystem::path temporary_path_for(const std::filesystem::path& chosen);

class DownloadRegistry {
 public:
  void decline(const std::string& url);
  // True when the URL was declined; the entry is gone afterwards.
  bool take_declined(const std::string& url);

  // Replaces an entry already present for the URL.
  void add_pending(const std::string& url, PendingDownload paths);
  std::optional<PendingDownload> take_pending(const std::string& url);

 private:
  std::mutex declined_mutex_;
  std::set<std::string> declined_downloads_;
  std::mutex pending_mutex_;
  std::map<std::string, PendingDownload> pending_downloads_;
};

// The one registry of the process, made on first use.
DownloadRegistry& download_registry();

}  // namespace moravel::download
