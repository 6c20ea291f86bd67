#pragma once
// The download handler: every download is confirmed through a save dialog, written under a
// hidden temporary name beside the chosen path and moved onto that path only once complete.
// GUI thread, from the web view's download events.
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "download/download_registry.hpp"
#include "platform/download_events.hpp"
#include "platform/save_dialog_request.hpp"

namespace moravel::download {

// What the handler needs from the desktop, so that it can be exercised without one.
class DownloadUi {
 public:
  virtual ~DownloadUi() = default;
  // Runs the save dialog and waits for the answer: the chosen path, or nothing if cancelled.
  virtual std::optional<std::filesystem::path> choose_save_path(const platform::SaveDialogRequest& request) = 0;
  // The "Download failed" error dialog, shown without waiting for it. `closed` runs once the
  // user has closed it (on the GUI thread).
  virtual void show_download_failed(std::function<void()> closed) = 0;
};

// Where a download is proposed to go (proposed_destination): a name that a transfer still under
// way writes or will publish counts as taken, so the save dialog offers a free one.
[[nodiscard]] std::filesystem::path propose_destination(DownloadRegistry& registry,
                                                        const std::optional<std::filesystem::path>& folder,
                                                        std::string_view suggested_name, std::string_view url);

// Asks where to save the download; on an answer, points the event at the temporary path and
// returns true. A cancelled dialog declines the download silently and returns false.
[[nodiscard]] bool on_download_requested(DownloadRegistry& registry, DownloadUi& ui,
                                         platform::DownloadRequested& event);

// Moves a complete download into place, or cleans up after one that failed and tells the user,
// unless the user had declined it or the error dialog is already on screen.
void on_download_finished(DownloadRegistry& registry, DownloadUi& ui, const platform::DownloadFinished& event);

// A download turned away before its dialog, because too many already wait for theirs: one
// warning in the log, and its finished event passes as declined (no error dialog per refusal).
void on_download_refused(DownloadRegistry& registry, const platform::DownloadRefused& event);

}  // namespace moravel::download
