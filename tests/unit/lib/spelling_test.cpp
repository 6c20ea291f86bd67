/*
 * Checks which spelling dictionaries spelling_languages picks from a list of wanted language names
 * and a set of installed dictionaries. The fixture saves the four locale variables before each
 * test and writes them back afterwards, so no case's environment outlives the test. Each table
 * case replaces all four variables at once, then has platform::language_names read them and passes
 * its result, with the installed set, to spelling_languages. The second test passes literal names,
 * to check how English is chosen.
 */
#include <gtest/gtest.h>

#include <glib.h>

#include <array>
#include <map>
#include <optional>

#include "lib/spelling.hpp"
#include "platform/language_names.hpp"

namespace {

using moravel::spelling_languages;

// These are the only variables set_locale touches, and any of them missing from a case's map is
// unset, so a case sees only what it lists.
constexpr std::array<const char*, 4> locale_variables{"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};

// The locale variables are the process's own: each case sets them, and the test puts them back.
class SpellingLanguages : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : locale_variables) {
      // Only variables that are set get saved, so one that was unset at the start is missing from
      // saved_ and TearDown unsets it again.
      if (const char* value = g_getenv(name)) saved_[name] = value;
    }
  }
  void TearDown() override { set_locale({saved_.begin(), saved_.end()}); }

  static void set_locale(const std::map<std::string, std::string>& environment) {
    for (const char* name : locale_variables) {
      auto found = environment.find(name);
      if (found == environment.end()) {
        g_unsetenv(name);
      } else {
        g_setenv(name, found->second.c_str(), TRUE);
      }
    }
  }

 private:
  std::map<std::string, std::string> saved_;
};

// One process, the variables changed between cases: the names are read afresh each time.
TEST_F(SpellingLanguages, FollowTheLocaleWhereADictionaryExists) {
  // There is no de_AT and no nl_NL here, which the fallback cases depend on.
  const std::set<std::string> installed{"en_US", "de_DE", "de_LU", "fr_FR", "pt_BR"};
  struct Case {
    const char* name;
    std::map<std::string, std::string> environment;
    std::vector<std::string> expected;
  } cases[] = {
      {"plain LANG", {{"LANG", "de_DE.UTF-8"}}, {"de_DE"}},
      {"LC_ALL wins over LANG", {{"LC_ALL", "fr_FR.UTF-8"}, {"LANG", "de_DE.UTF-8"}}, {"fr_FR"}},
      {"LC_MESSAGES wins over LANG", {{"LC_MESSAGES", "pt_BR.UTF-8"}, {"LANG", "de_DE.UTF-8"}}, {"pt_BR"}},
      {"an empty LC_ALL counts as unset", {{"LC_ALL", ""}, {"LANG", "fr_FR.UTF-8"}}, {"fr_FR"}},
      // LANGUAGE is the list of wanted languages: the locale's own is not added to it.
      {"the LANGUAGE list in its order", {{"LANGUAGE", "pt_BR:de"}, {"LANG", "fr_FR.UTF-8"}}, {"pt_BR", "de_DE"}},
      {"an empty LANGUAGE counts as unset", {{"LANGUAGE", ""}, {"LANG", "fr_FR.UTF-8"}}, {"fr_FR"}},
      {"region without a dictionary falls back to the language", {{"LANG", "de_AT.UTF-8@euro"}}, {"de_DE"}},
      {"the region's own dictionary only", {{"LANG", "de_LU.UTF-8"}}, {"de_LU"}},
      {"no dictionary for the locale gives English", {{"LANG", "nl_NL.UTF-8"}}, {"en_US"}},
      {"C locale gives English", {{"LANG", "C.UTF-8"}}, {"en_US"}},
      {"nothing set gives English", {}, {"en_US"}},
      {"duplicates collapse", {{"LANGUAGE", "de_DE:de"}, {"LANG", "de_DE.UTF-8"}}, {"de_DE"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    set_locale(c.environment);
    EXPECT_EQ(spelling_languages(moravel::platform::language_names(), installed), c.expected);
  }
}

// C and POSIX have no dictionary, so the result is en_US when it is installed, en_GB when only
// that one is, and en_US when nothing is installed.
TEST(SpellingLanguagesOf, PreferBritishOnlyWhenAmericanIsMissing) {
  EXPECT_EQ(spelling_languages({"C"}, {"en_GB"}), std::vector<std::string>{"en_GB"});
  EXPECT_EQ(spelling_languages({"C"}, {"en_GB", "en_US"}), std::vector<std::string>{"en_US"});
  EXPECT_EQ(spelling_languages({"POSIX", "C"}, {}), std::vector<std::string>{"en_US"});
}

}  // namespace
