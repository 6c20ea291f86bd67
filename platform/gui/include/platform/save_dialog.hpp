#pragma once
// The native save-file chooser, run modally over a window.
#include <filesystem>
#include <optional>

#include "platform/save_dialog_request.hpp"

namespace moravel::platform {

class WebViewWindow;

// GUI thread. Shows the dialog modal to `owner` and returns once the user has answered: the
// chosen path, or nothing when the dialog was cancelled or closed. The GUI loop keeps serving
// events meanwhile, in a nested loop, so this must not be called with a lock held that any
// other GUI callback could want.
std::optional<std::filesystem::path> run_save_dialog(WebViewWindow& owner, const SaveDialogRequest& request);

}  // namespace moravel::platform
