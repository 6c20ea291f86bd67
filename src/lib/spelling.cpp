#include "lib/spelling.hpp"

#include <algorithm>
#include <sstream>

namespace moravel {
namespace {

// "de_DE.UTF-8@euro" -> "de_DE"; nothing for the C and POSIX locales.
std::optional<std::string> locale_language(std::string value) {
  value = value.substr(0, value.find_first_of(".@"));
  if (value.empty() || value == "C" || value == "POSIX") return std::nullopt;
  return value;
}

std::vector<std::string> locale_candidates(const EnvironmentLookup& environment) {
  std::vector<std::string> candidates;
  if (auto list = environment("LANGUAGE")) {
    std::stringstream entries(*list);
    for (std::string entry; std::getline(entries, entry, ':');) {
      if (auto language = locale_language(entry)) candidates.push_back(*language);
    }
  }
  // The first of these that is set names the locale, as in the C library.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    auto value = environment(name);
    if (!value || value->empty()) continue;
    if (auto language = locale_language(*value)) candidates.push_back(*language);
    break;
  }
  return candidates;
}

std::optional<std::string> dictionary_for(const std::string& candidate, const std::set<std::string>& installed) {
  if (installed.contains(candidate)) return candidate;
  // "de" or an uninstalled "de_CH": any dictionary of the same language will do.
  const std::string language = candidate.substr(0, candidate.find('_')) + "_";
  auto match = std::find_if(installed.begin(), installed.end(),
                            [&language](const std::string& name) { return name.rfind(language, 0) == 0; });
  if (match != installed.end()) return *match;
  return std::nullopt;
}

}  // namespace

std::vector<std::string> spelling_languages(const EnvironmentLookup& environment,
                                            const std::set<std::string>& installed) {
  std::vector<std::string> languages;
  for (const auto& candidate : locale_candidates(environment)) {
    auto dictionary = dictionary_for(candidate, installed);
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
