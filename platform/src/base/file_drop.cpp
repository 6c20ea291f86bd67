#include "platform/file_drop.hpp"

#include <glib.h>

#include <array>
#include <optional>

#include "platform/gobject_ptr.hpp"

namespace moravel::platform {
namespace {

// What the web view strips from both ends of a uri-list line before it reads the line as a file
// name: ASCII white space (vertical tab and form feed included) and the Unicode spaces of the
// bidirectional class WS. Other spaces (no-break, zero width, paragraph separator) stay part of
// the line. UTF-8 is self-synchronising, so a whole encoded character matched at either end is
// never the tail or the head of another one.
constexpr std::array<std::string_view, 21> line_spaces = {
    " ",      "\t",     "\n",     "\v",     "\f",     "\r",     "\u1680", "\u2000", "\u2001", "\u2002", "\u2003",
    "\u2004", "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200A", "\u2028", "\u205F", "\u3000",
};

std::string_view trimmed(std::string_view line) {
  for (bool stripped = true; stripped;) {
    stripped = false;
    for (std::string_view space : line_spaces) {
      if (line.starts_with(space)) {
        line.remove_prefix(space.size());
        stripped = true;
      }
      if (line.ends_with(space)) {
        line.remove_suffix(space.size());
        stripped = true;
      }
    }
  }
  return line;
}

// Every file URI that GLib reads names a local file for the web view, whatever host it gives:
// the web view asks GLib for the path and never looks at the host.
std::optional<std::string> local_path(std::string_view uri) {
  const std::string owned(uri);
  GCharPtr path(g_filename_from_uri(owned.c_str(), nullptr, nullptr));
  if (!path) return std::nullopt;  // not a file URI, or a broken one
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
