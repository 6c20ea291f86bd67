#pragma once
// Which URLs the page may hand to the desktop's default handlers.
#include <string>
#include <string_view>
#include <vector>

namespace moravel::page_bridge {

// Matches `text` against a glob in which '*' stands for any run of characters (slashes
// included) and every other character stands for itself.
[[nodiscard]] bool glob_matches(std::string_view pattern, std::string_view text) noexcept;

struct OpenUrlScope {
  std::vector<std::string> allow;
  std::vector<std::string> deny;

  // The URL as the page sent it must match an allow entry and no deny entry, and the call must
  // not ask for a particular program.
  [[nodiscard]] bool allows(std::string_view url, bool names_a_program) const;

  // "https://*" and "mailto:*", nothing denied.
  static OpenUrlScope web_and_mail();
};

}  // namespace moravel::page_bridge
