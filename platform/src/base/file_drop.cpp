#include "platform/file_drop.hpp"

#include <glib.h>

#include <optional>

#include "platform/gobject_ptr.hpp"

namespace moravel::platform {
namespace {

std::string_view trimmed(std::string_view line) {
  const auto first = line.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = line.find_last_not_of(" \t\r");
  return line.substr(first, last - first + 1);
}

std::optional<std::string> local_path(std::string_view uri) {
  const std::string owned(uri);
  gchar* raw_host = nullptr;
  GCharPtr path(g_filename_from_uri(owned.c_str(), &raw_host, nullptr));
  GCharPtr host(raw_host);
  if (!path) return std::nullopt;  // not a file URI, or a broken one
  if (host && g_ascii_strcasecmp(host.get(), "localhost") != 0) return std::nullopt;
  return std::string(path.get());
}

}  // namespace

std::vector<std::string> file_paths_from_uri_list(std::string_view uri_list) {
  std::vector<std::string> paths;
  while (!uri_list.empty()) {
    const auto end = uri_list.find('\n');
    const std::string_view line = trimmed(uri_list.substr(0, end));
    uri_list = end == std::string_view::npos ? std::string_view{} : uri_list.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    if (auto path = local_path(line)) paths.push_back(std::move(*path));
  }
  return paths;
}

}  // namespace moravel::platform
