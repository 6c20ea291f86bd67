#include "download/user_dirs.hpp"

#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#include "platform/xdg_dirs.hpp"

namespace moravel::download {
namespace {

constexpr std::string_view key = "XDG_DOWNLOAD_DIR";
constexpr std::string_view home_variable = "$HOME";

std::string_view skip_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  return text;
}

// The text between the opening quote at the start of `value` and its closing quote, with
// backslash escapes undone; nothing when the quotes are missing.
std::optional<std::string> unquote(std::string_view value) {
  if (value.empty() || value.front() != '"') return std::nullopt;
  value.remove_prefix(1);
  std::string text;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '"') return text;
    if (value[i] == '\\' && i + 1 < value.size()) ++i;
    text += value[i];
  }
  return std::nullopt;
}

// The folder one line names, if it is a DOWNLOAD entry.
std::optional<std::filesystem::path> entry_of(std::string_view line, const std::optional<std::filesystem::path>& home) {
  line = skip_blanks(line);
  if (!line.starts_with(key)) return std::nullopt;
  line = skip_blanks(line.substr(key.size()));
  if (!line.starts_with('=')) return std::nullopt;
  const auto value = unquote(skip_blanks(line.substr(1)));
  if (!value) return std::nullopt;
  std::string_view text = *value;
  if (text.starts_with(home_variable)) {
    const std::string_view rest = text.substr(home_variable.size());
    if (!home || (!rest.empty() && rest.front() != '/')) return std::nullopt;
    return rest.size() <= 1 ? *home : *home / rest.substr(1);
  }
  if (!text.starts_with('/')) return std::nullopt;
  return std::filesystem::path(text);
}

}  // namespace

std::optional<std::filesystem::path> parse_download_dir(std::string_view user_dirs,
                                                        const std::optional<std::filesystem::path>& home) {
  std::optional<std::filesystem::path> found;
  while (!user_dirs.empty()) {
    const std::size_t end = user_dirs.find('\n');
    if (auto entry = entry_of(user_dirs.substr(0, end), home)) found = std::move(entry);
    user_dirs.remove_prefix(end == std::string_view::npos ? user_dirs.size() : end + 1);
  }
  // "$HOME/Downloads/" and "/srv/incoming/" name the same folders without the slash.
  if (found && found->has_parent_path() && !found->has_filename()) found = found->parent_path();
  return found;
}

std::optional<std::filesystem::path> download_folder() {
  if (const auto config = platform::config_dir()) {
    std::ifstream file(*config / "user-dirs.dirs");
    std::stringstream text;
    text << file.rdbuf();
    if (auto folder = parse_download_dir(text.str(), platform::home_dir())) return folder;
  }
  std::error_code error;
  auto working = std::filesystem::current_path(error);
  if (error) return std::nullopt;
  return working;
}

}  // namespace moravel::download
