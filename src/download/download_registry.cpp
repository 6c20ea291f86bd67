/*
 * Implements the registry and the two path helpers it relies on. A pending transfer is stored as a
 * temporary/chosen pair. A conflict is found by comparing both paths of one pair against both
 * paths of another, so a clash on either file counts. The declined set and the pending map have
 * separate mutexes, while the failure-dialog flag is an atomic exchanged without a lock.
 */
#include "download/download_registry.hpp"

#include <system_error>

namespace moravel::download {

std::filesystem::path temporary_path_for(const std::filesystem::path& chosen) {
  std::filesystem::path temporary = chosen;
  // Example: /tmp/a.pdf gives /tmp/.a.pdf.moravel-download. The leading dot hides the file, and
  // the suffix keeps it distinct from the chosen name.
  temporary.replace_filename("." + chosen.filename().native() + ".moravel-download");
  return temporary;
}

std::filesystem::path in_real_folder(const std::filesystem::path& chosen) {
  std::error_code error;
  std::filesystem::path folder = std::filesystem::weakly_canonical(chosen.parent_path(), error);
  // A bare name (empty parent) or a folder that fails to resolve falls back to a lexical
  // normalization of the whole path.
  if (error || chosen.parent_path().empty()) return chosen.lexically_normal();
  return folder / chosen.filename();
}

namespace {

bool shares_a_file(const PendingDownload& one, const PendingDownload& other) {
  for (const auto* path : {&one.temporary, &one.chosen}) {
    if (*path == other.temporary || *path == other.chosen) return true;
  }
  return false;
}

}  // namespace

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
    // The same id may register again with its own paths, replacing its entry instead of
    // conflicting with itself.
    if (other != id && shares_a_file(paths, used)) return false;
  }
  pending_downloads_.insert_or_assign(id, std::move(paths));
  return true;
}

bool DownloadRegistry::in_use(const std::filesystem::path& chosen) {
  const PendingDownload paths{temporary_path_for(chosen), chosen};
  std::lock_guard lock(pending_mutex_);
  for (const auto& [id, used] : pending_downloads_) {
    if (shares_a_file(paths, used)) return true;
  }
  return false;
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
