#pragma once
// Which spelling dictionaries to use: the languages of the user's locale for which a dictionary
// is installed, else English.
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace moravel {

using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

std::vector<std::string> spelling_languages(const EnvironmentLookup& environment,
                                            const std::set<std::string>& installed);

// Dictionary names ("en_US", "de_DE") found in the system's hunspell folders.
std::set<std::string> installed_dictionaries(const std::vector<std::filesystem::path>& folders = {
                                                 "/usr/share/hunspell", "/usr/share/myspell/dicts"});

}  // namespace moravel
