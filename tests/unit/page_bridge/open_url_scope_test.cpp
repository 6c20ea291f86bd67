/*
 * Checks the wildcard matcher glob_matches and the OpenUrlScope policy that uses such patterns. In
 * the glob table a star stands for any run of characters, including none, and every other
 * character must match exactly, with case counted. The scope tests show that web_and_mail admits
 * only https and mailto URLs, and only when no program is named, and that a matching deny entry
 * beats a matching allow entry.
 */
#include <gtest/gtest.h>

#include "page_bridge/open_url_scope.hpp"

using moravel::page_bridge::glob_matches;
using moravel::page_bridge::OpenUrlScope;

namespace {

TEST(Glob, StarMatchesAnyRunOfCharacters) {
  // For "a*b" against "abab", the star cannot stop at the first "b": that leaves "ab" unmatched,
  // so the star grows to "ba" and the last "b" matches. Repeated stars, as in "a**" against "a",
  // each take nothing.
  struct {
    const char* pattern;
    const char* text;
    bool matches;
  } cases[] = {
      {"https://*", "https://example.com/a/b?c#d", true},
      {"https://*", "https://", true},
      {"https://*", "http://example.com", false},
      {"https://*", "HTTPS://example.com", false},
      {"https://*", " https://example.com", false},
      {"mailto:*", "mailto:someone@example.com", true},
      {"mailto:*", "mailto", false},
      {"a*b*c", "aXXbYYc", true},
      {"a*b*c", "aXXbYY", false},
      {"a*b", "abab", true},
      {"*", "", true},
      {"", "", true},
      {"", "x", false},
      {"a**", "a", true},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(std::string(item.pattern) + " vs " + item.text);
    EXPECT_EQ(glob_matches(item.pattern, item.text), item.matches);
  }
}

// In these cases, naming a program refuses even an https or mailto URL.
TEST(OpenUrlScope, AllowsHttpsAndMailWithoutAProgram) {
  const OpenUrlScope scope = OpenUrlScope::web_and_mail();
  struct {
    const char* url;
    bool with_program;
    bool allowed;
  } cases[] = {
      {"https://moravel.test/guide", false, true},
      {"mailto:help@moravel.test", false, true},
      {"https://moravel.test/guide", true, false},
      {"mailto:help@moravel.test", true, false},
      {"http://moravel.test/", false, false},
      {"tel:+123", false, false},
      {"file:///etc/passwd", false, false},
      {"javascript:alert(1)", false, false},
      {"", false, false},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.url);
    EXPECT_EQ(scope.allows(item.url, item.with_program), item.allowed);
  }
}

TEST(OpenUrlScope, DenyEntriesWin) {
  const OpenUrlScope scope{{"https://*"}, {"https://blocked.test/*"}};
  EXPECT_TRUE(scope.allows("https://fine.test/", false));
  EXPECT_FALSE(scope.allows("https://blocked.test/x", false));
}

}  // namespace
