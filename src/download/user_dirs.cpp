/*
 * Picks the folder downloads are proposed in: the platform's user download directory if it gives
 * one, else the current working directory, else none if that lookup fails.
 */
#include "download/user_dirs.hpp"

#include <system_error>

#include "platform/xdg_dirs.hpp"

namespace moravel::download {

std::optional<std::filesystem::path> download_folder() {
  if (auto folder = platform::user_download_dir()) return folder;
  std::error_code error;
  auto working = std::filesystem::current_path(error);
  if (error) return std::nullopt;
  return working;
}

}  // namespace moravel::download
