#pragma once
// The native save-file chooser, run modally over a window.
#include <filesystem>
#include <optional>
#include <string>

namespace moravel::platform {

class WebViewWindow;

struct SaveDialogRequest {
  std::string title;
  std::optional<std::filesystem::path> folder;       // the folder the dialog opens in
  std::optional<std::filesystem::path> preselected;  // an existing file to select, instead of `name`
  std::optional<std::string> name;                   // put into the name field
  bool confirm_overwrite = true;
};

// GUI thread. Shows the dialog modal to `owner` and returns once the user has answered: the
// chosen path, or nothing when the dialog was cancelled or closed. The GUI loop keeps serving
// events meanwhile, in a nested loop, so this must not be called with a lock held that any
// other GUI callback could want.
std::optional<std::filesystem::path> run_save_dialog(WebViewWindow& owner, const SaveDialogRequest& request);

}  // namespace moravel::platform
