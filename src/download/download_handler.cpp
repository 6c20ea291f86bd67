#include "download/download_handler.hpp"

#include <unistd.h>

#include <system_error>

#include "download/proposed_destination.hpp"
#include "logging/log.hpp"
#include "platform/utf8.hpp"

namespace moravel::download {
namespace {

// Deletes the file at `path`, never a directory; a failure, as a rule because there is no such
// file, changes nothing for the caller.
void remove_file_quietly(const std::filesystem::path& path) noexcept { static_cast<void>(::unlink(path.c_str())); }

// The outcome of a finished download that had a temporary file: true once it is in place.
bool complete(const PendingDownload& paths, bool transfer_succeeded) {
  if (!transfer_succeeded) {
    remove_file_quietly(paths.temporary);
    return false;
  }
  // rename(2) replaces a file already at the chosen path; the save dialog asked about that.
  std::error_code error;
  std::filesystem::rename(paths.temporary, paths.chosen, error);
  if (!error) return true;
  log::error(log::target::download, "could not move the download into place: {}", error.message());
  remove_file_quietly(paths.temporary);
  return false;
}

}  // namespace

std::filesystem::path propose_destination(DownloadRegistry& registry,
                                          const std::optional<std::filesystem::path>& folder,
                                          std::string_view suggested_name, std::string_view url) {
  return proposed_destination(folder, suggested_name, url, [&registry](const std::filesystem::path& candidate) {
    return entry_exists(candidate) || registry.in_use(in_real_folder(candidate));
  });
}

bool on_download_requested(DownloadRegistry& registry, DownloadUi& ui, platform::DownloadRequested& event) {
  const auto answer = ui.choose_save_path(save_dialog_request(event.destination, entry_exists));
  if (!answer || !is_valid_utf8(answer->native())) {
    registry.decline(event.id);
    return false;
  }
  const std::filesystem::path chosen = in_real_folder(*answer);
  const std::filesystem::path temporary = temporary_path_for(chosen);
  // The save dialog asks before replacing a file, but a download still under way has none yet.
  // It fails as any other download (its finished event shows the error dialog), and its dialog
  // answer never reaches the other's files.
  if (!registry.add_pending(event.id, {temporary, chosen})) {
    log::error(log::target::download,
               "could not save the download: another download is still being saved to the same file");
    return false;
  }
  // A leftover of an interrupted earlier run would otherwise make the web view refuse to write.
  remove_file_quietly(temporary);
  event.destination = temporary;
  return true;
}

void on_download_finished(DownloadRegistry& registry, DownloadUi& ui, const platform::DownloadFinished& event) {
  const bool declined = registry.take_declined(event.id);
  const auto pending = registry.take_pending(event.id);
  const bool succeeded = pending ? complete(*pending, event.success) : event.success;
  if (succeeded || declined) return;
  log::error(log::target::download, "a download failed");
  // While the user has not yet closed the error dialog, a further failure is only logged.
  if (!registry.open_failure_dialog()) return;
  ui.show_download_failed([&registry] { registry.failure_dialog_closed(); });
}

void on_download_refused(DownloadRegistry& registry, const platform::DownloadRefused& event) {
  registry.decline(event.id);
  log::warn(log::target::download, "a download was refused: {} downloads are already waiting for the save dialog",
            event.waiting);
}

}  // namespace moravel::download
