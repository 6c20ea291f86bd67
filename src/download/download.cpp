/*
 * Connects a window's web view to the download handler. attach_download_handler registers two
 * callbacks: one proposes a destination from the suggested name and URL, the other routes each
 * download event to the handler. Both use the process-wide registry, so a proposal for one
 * download skips names reserved by transfers still under way. The UI object is built anew for each
 * event and holds only a reference to the window.
 */
#include "download/download.hpp"

#include <fmt/format.h>

#include <type_traits>
#include <variant>

#include "download/download_handler.hpp"
#include "download/user_dirs.hpp"
#include "lib/build_config.hpp"
#include "platform/dialogs.hpp"
#include "platform/downloads.hpp"
#include "platform/save_dialog.hpp"

namespace moravel {
namespace {

// The real desktop: the native save dialog over the window and the shared message dialog.
class DesktopDownloadUi final : public download::DownloadUi {
 public:
  explicit DesktopDownloadUi(platform::WebViewWindow& window) : window_(window) {}

  std::optional<std::filesystem::path> choose_save_path(const platform::SaveDialogRequest& request) override {
    return platform::run_save_dialog(window_, request);
  }

  void show_download_failed(std::function<void()> closed) override {
    // The shared message dialog, with the answer that tells when it has gone.
    platform::show_message_dialog_async(
        {"Download failed", fmt::format("{} could not save the file. Try again.", build_config().product_name),
         platform::MessageType::Error, std::nullopt},
        [closed = std::move(closed)](bool) { closed(); });
  }

 private:
  platform::WebViewWindow& window_;
};

// Names reserved by downloads still being written count as taken, so the proposal skips them as
// well as existing files.
std::filesystem::path propose(const std::string& url, const std::string& suggested_name) {
  return download::propose_destination(download::download_registry(), download::download_folder(), suggested_name, url);
}

// Chooses the handler for the event's variant alternative at compile time. The returned bool
// matters only for a requested download, where true means the event now points at the temporary
// path.
bool handle(platform::WebViewWindow& window, platform::DownloadEvent& event) {
  DesktopDownloadUi ui(window);
  download::DownloadRegistry& registry = download::download_registry();
  return std::visit(
      [&](auto& kind) {
        using Kind = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<Kind, platform::DownloadRequested>) {
          return download::on_download_requested(registry, ui, kind);
        } else if constexpr (std::is_same_v<Kind, platform::DownloadFinished>) {
          download::on_download_finished(registry, ui, kind);
          return false;  // not looked at for a finished download
        } else {
          download::on_download_refused(registry, kind);
          return false;
        }
      },
      event);
}

}  // namespace

void attach_download_handler(platform::WebViewWindow& window) { platform::attach_downloads(window, {propose, handle}); }

}  // namespace moravel
