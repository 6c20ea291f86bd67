/*
 * Decides which URLs a page may hand to the desktop. It matches simple '*' globs against the URL
 * exactly as the page sent it.
 */
#include "page_bridge/open_url_scope.hpp"

#include <algorithm>

namespace moravel::page_bridge {

bool glob_matches(std::string_view pattern, std::string_view text) noexcept {
  // Greedy matching with one backtrack point: the last '*' seen and where its run ended.
  std::size_t p = 0;
  std::size_t t = 0;
  // Example: pattern "a*c" against "abbc". '*' is recorded with resume 0, then 'c' fails against
  // 'b'. Backtracking makes the star swallow one more character each time until 'c' lines up with
  // the last character.
  std::size_t star = std::string_view::npos;
  std::size_t resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool OpenUrlScope::allows(std::string_view url, bool names_a_program) const {
  // Naming a program refuses the call before any pattern is tried.
  if (names_a_program) return false;
  auto matches = [url](const std::string& pattern) { return glob_matches(pattern, url); };
  // A deny match wins over any allow match.
  return std::any_of(allow.begin(), allow.end(), matches) && std::none_of(deny.begin(), deny.end(), matches);
}

OpenUrlScope OpenUrlScope::web_and_mail() { return OpenUrlScope{{"https://*", "mailto:*"}, {}}; }

}  // namespace moravel::page_bridge
