#include "lib/spelling.hpp"

#include <algorithm>
#include <optional>
#include <string_view>

namespace moravel {
namespace {

// "de_DE.UTF-8@euro" -> "de_DE"; nothing for the C and POSIX locales.
std::optional<std::string> locale_language(std::string_view name) {
  name = name.substr(0, name.find_first_of(".@"));
  if (name.empty() || name == "C" || name == "POSIX") return std::nullopt;
  return std::string(name);
}

std::string language_of(std::string_view name) { return std::string(name.substr(0, name.find('_'))); }

std::optional<std::string> dictionary_for(const std::string& candidate, const std::set<std::string>& installed) {
  if (installed.contains(candidate)) return candidate;
  // "de" or an uninstalled "de_CH": any dictionary of the same language will do.
  const std::string language = language_of(candidate) + "_";
  auto match = std::find_if(installed.begin(), installed.end(),
                            [&language](const std::string& name) { return name.rfind(language, 0) == 0; });
  if (match != installed.end()) return *match;
  return std::nullopt;
}

}  // namespace

std::vector<std::string> spelling_languages(const std::vector<std::string>& language_names,
                                            const std::set<std::string>& installed) {
  std::vector<std::string> languages;
  const auto has_language = [&languages](const std::string& language) {
    return std::any_of(languages.begin(), languages.end(),
                       [&language](const std::string& chosen) { return language_of(chosen) == language; });
  };
  for (const auto& name : language_names) {
    const auto candidate = locale_language(name);
    if (!candidate) continue;
    // A bare language follows each regional name in the list: it asks for some dictionary of
    // that language, which an earlier name may have found already.
    if (candidate->find('_') == std::string::npos && has_language(*candidate)) continue;
    auto dictionary = dictionary_for(*candidate, installed);
    if (dictionary && std::find(languages.begin(), languages.end(), *dictionary) == languages.end()) {
      languages.push_back(*dictionary);
    }
  }
  if (languages.empty())
    languages.push_back(installed.contains("en_GB") && !installed.contains("en_US") ? "en_GB" : "en_US");
  return languages;
}

std::set<std::string> installed_dictionaries(const std::vector<std::filesystem::path>& folders) {
  std::set<std::string> names;
  for (const auto& folder : folders) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
      if (entry.path().extension() == ".dic") names.insert(entry.path().stem().string());
    }
  }
  return names;
}

}  // namespace moravel
