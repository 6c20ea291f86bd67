#pragma once
// The folder downloads are proposed in.
#include <filesystem>
#include <optional>

namespace moravel::download {

// The user's download folder (platform::user_download_dir: the DOWNLOAD entry of the XDG
// user-directories file user-dirs.dirs), else the working directory, else nothing.
[[nodiscard]] std::optional<std::filesystem::path> download_folder();

}  // namespace moravel::download
