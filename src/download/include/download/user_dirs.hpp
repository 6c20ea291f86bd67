#pragma once
// The user's download folder, after the XDG user-directories file user-dirs.dirs.
#include <filesystem>
#include <optional>
#include <string_view>

namespace moravel::download {

// The XDG_DOWNLOAD_DIR entry of a user-dirs.dirs text. An entry is a line
//   XDG_DOWNLOAD_DIR="$HOME/Downloads"   or   XDG_DOWNLOAD_DIR="/srv/incoming"
// with the value in double quotes, a backslash taking the next character literally, and a
// relative value only as "$HOME" or "$HOME/..."; anything else is not an entry. The last entry
// wins. A "$HOME" value needs `home`.
[[nodiscard]] std::optional<std::filesystem::path> parse_download_dir(std::string_view user_dirs,
                                                                      const std::optional<std::filesystem::path>& home);

// The folder downloads are proposed in: the DOWNLOAD entry of $XDG_CONFIG_HOME/user-dirs.dirs
// (~/.config when unset), else the working directory, else nothing.
[[nodiscard]] std::optional<std::filesystem::path> download_folder();

}  // namespace moravel::download
