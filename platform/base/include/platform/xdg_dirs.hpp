#pragma once
// Per-user base directories after the XDG rules: a variable counts only when it holds an
// absolute path; otherwise the conventional folder under the home directory is used.
#include <filesystem>
#include <optional>

namespace moravel::platform {

// HOME, else the home directory of the user's account.
std::optional<std::filesystem::path> home_dir();
std::optional<std::filesystem::path> data_dir();    // XDG_DATA_HOME or ~/.local/share
std::optional<std::filesystem::path> config_dir();  // XDG_CONFIG_HOME or ~/.config
std::optional<std::filesystem::path> cache_dir();   // XDG_CACHE_HOME or ~/.cache

// The DOWNLOAD entry of the user-directories file user-dirs.dirs (in XDG_CONFIG_HOME, else
// ~/.config), as GLib reads it: XDG_DOWNLOAD_DIR="$HOME/..." or an absolute "/..." in double
// quotes, the last usable entry winning, without a trailing slash; nothing without an entry.
// The file is read afresh at each call, so a change the user makes during the session counts;
// but GLib keeps a folder once read when a later read finds no entry. GUI thread only: GLib
// frees a changed value, which GTK and WebKit read on that thread.
std::optional<std::filesystem::path> user_download_dir();

}  // namespace moravel::platform
