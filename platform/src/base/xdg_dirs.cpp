/*
 * Resolves per-user base directories. Each XDG directory comes from its environment variable when
 * that holds an absolute path; otherwise it is the home directory joined with a fixed relative
 * fallback. The home directory comes from HOME, then from the password database. The download
 * folder comes from GLib's user-dirs lookup. A lookup returns nullopt when nothing usable is
 * found.
 */
#include "platform/xdg_dirs.hpp"

#include <glib.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace moravel::platform {
namespace {

std::optional<std::filesystem::path> absolute_from_env(const char* name) {
  const char* value = std::getenv(name);
  // A relative or empty value is ignored, so XDG_DATA_HOME="share" falls through to the home-based
  // default.
  if (value == nullptr || value[0] != '/') return std::nullopt;
  return std::filesystem::path(value);
}

std::optional<std::filesystem::path> xdg_dir(const char* variable, const char* fallback) {
  if (auto dir = absolute_from_env(variable)) return dir;
  // For example, with XDG_CONFIG_HOME unset and HOME=/home/a, config_dir gives /home/a/.config.
  if (auto home = home_dir()) return *home / fallback;
  return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> home_dir() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
    return std::filesystem::path(home);
  }
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when the system sets no fixed limit, and 16384 bytes is used then.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] != '\0') {
    return std::filesystem::path(found->pw_dir);
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> data_dir() { return xdg_dir("XDG_DATA_HOME", ".local/share"); }
std::optional<std::filesystem::path> config_dir() { return xdg_dir("XDG_CONFIG_HOME", ".config"); }
std::optional<std::filesystem::path> cache_dir() { return xdg_dir("XDG_CACHE_HOME", ".cache"); }

std::optional<std::filesystem::path> user_download_dir() {
  // GLib reads the file once per process unless asked again.
  g_reload_user_special_dirs_cache();
  const gchar* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (folder == nullptr) return std::nullopt;
  return std::filesystem::path(folder);
}

}  // namespace moravel::platform
