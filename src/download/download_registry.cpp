#include "download/download_registry.hpp"

namespace moravel::download {

std::filesystem::path temporary_path_for(const std::filesystem::path& chosen) {
  std::filesystem::path temporary = chosen;
  temporary.replace_filename("." + chosen.filename().native() + ".moravel-download");
  return temporary;
}

void DownloadRegistry::decline(DownloadId id) {
  std::lock_guard lock(declined_mutex_);
  declined_downloads_.insert(id);
}

bool DownloadRegistry::take_declined(DownloadId id) {
  std::lock_guard lock(declined_mutex_);
  return declined_downloads_.erase(id) > 0;
}

bool DownloadRegistry::add_pending(DownloadId id, PendingDownload paths) {
  std::lock_guard lock(pending_mutex_);
  for (const auto& [other, used] : pending_downloads_) {
    if (other == id) continue;
    for (const auto* path : {&paths.temporary, &paths.chosen}) {
      if (*path == used.temporary || *path == used.chosen) return false;
    }
  }
  pending_downloads_.insert_or_assign(id, std::move(paths));
  return true;
}

std::optional<PendingDownload> DownloadRegistry::take_pending(DownloadId id) {
  std::lock_guard lock(pending_mutex_);
  auto found = pending_downloads_.find(id);
  if (found == pending_downloads_.end()) return std::nullopt;
  PendingDownload paths = std::move(found->second);
  pending_downloads_.erase(found);
  return paths;
}

bool DownloadRegistry::open_failure_dialog() { return !failure_dialog_open_.exchange(true); }

void DownloadRegistry::failure_dialog_closed() { failure_dialog_open_.store(false); }

DownloadRegistry& download_registry() {
  static DownloadRegistry registry;
  return registry;
}

}  // namespace moravel::download
