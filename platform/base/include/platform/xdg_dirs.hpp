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

}  // namespace moravel::platform
