#include <gtest/gtest.h>

#include <map>

#include "lib/spelling.hpp"

namespace {

using moravel::spelling_languages;

TEST(SpellingLanguages, FollowTheLocaleWhereADictionaryExists) {
  const std::set<std::string> installed{"en_US", "de_DE", "fr_FR", "pt_BR"};
  struct Case {
    const char* name;
    std::map<std::string, std::string> environment;
    std::vector<std::string> expected;
  } cases[] = {
      {"plain LANG", {{"LANG", "de_DE.UTF-8"}}, {"de_DE"}},
      {"LC_ALL wins over LANG", {{"LC_ALL", "fr_FR.UTF-8"}, {"LANG", "de_DE.UTF-8"}}, {"fr_FR"}},
      {"LANGUAGE list first, then the locale",
       {{"LANGUAGE", "pt_BR:de"}, {"LANG", "fr_FR.UTF-8"}},
       {"pt_BR", "de_DE", "fr_FR"}},
      {"region without a dictionary falls back to the language", {{"LANG", "de_AT.UTF-8@euro"}}, {"de_DE"}},
      {"no dictionary for the locale gives English", {{"LANG", "nl_NL.UTF-8"}}, {"en_US"}},
      {"C locale gives English", {{"LANG", "C.UTF-8"}}, {"en_US"}},
      {"nothing set gives English", {}, {"en_US"}},
      {"duplicates collapse", {{"LANGUAGE", "de_DE:de"}, {"LANG", "de_DE.UTF-8"}}, {"de_DE"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto lookup = [&c](const char* name) -> std::optional<std::string> {
      auto found = c.environment.find(name);
      return found == c.environment.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
    EXPECT_EQ(spelling_languages(lookup, installed), c.expected);
  }
}

}  // namespace
