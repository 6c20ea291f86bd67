#pragma once
// Which spelling dictionaries to use: the languages of the user's locale for which a dictionary
// is installed, else English.
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace moravel {

// `language_names` as platform::language_names() gives them, most wanted first: each name's
// dictionary, or another of the same language when that one is not installed.
std::vector<std::string> spelling_languages(const std::vector<std::string>& language_names,
                                            const std::set<std::string>& installed);

// Dictionary names ("en_US", "de_DE") found in the system's hunspell folders.
std::set<std::string> installed_dictionaries(const std::vector<std::filesystem::path>& folders = {
                                                 "/usr/share/hunspell", "/usr/share/myspell/dicts"});

}  // namespace moravel
