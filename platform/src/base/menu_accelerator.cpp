/*
 * Parses accelerator text such as "CmdOrCtrl+Shift+S" into a set of modifiers and one key, and
 * writes an accelerator back as text. The text is split at each plus, with spaces and tabs trimmed
 * from every token. Each token but the last must name a modifier, with ASCII case ignored. The
 * last must be a single letter or digit, and parsing stores it upper case.
 */
#include "platform/menu_accelerator.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace moravel::platform {
namespace {

char ascii_lower(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char ascii_upper(char c) noexcept { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// ASCII case is ignored, so "ctrl" and "CTRL" both match "Ctrl".
bool same_name(std::string_view a, std::string_view b) noexcept {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

std::string_view trim_blanks(std::string_view text) noexcept {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Always answers at least one token: "" gives one empty token, and "Ctrl+" gives "Ctrl" and an
// empty last token.
std::vector<std::string_view> split_tokens(std::string_view text) {
  std::vector<std::string_view> tokens;
  while (true) {
    const auto plus = text.find('+');
    tokens.push_back(trim_blanks(text.substr(0, plus)));
    if (plus == std::string_view::npos) return tokens;
    text.remove_prefix(plus + 1);
  }
}

std::optional<Modifier> modifier_named(std::string_view name) noexcept {
  static constexpr std::array<std::pair<std::string_view, Modifier>, 9> names{{
      {"Shift", Modifier::Shift},
      {"Alt", Modifier::Alt},
      {"Option", Modifier::Alt},
      {"Ctrl", Modifier::Control},
      {"Control", Modifier::Control},
      {"CmdOrCtrl", Modifier::Control},
      {"CmdOrControl", Modifier::Control},
      {"CommandOrCtrl", Modifier::Control},
      {"CommandOrControl", Modifier::Control},
  }};
  for (const auto& [known, modifier] : names) {
    if (same_name(name, known)) return modifier;
  }
  return std::nullopt;
}

std::optional<char> key_named(std::string_view name) noexcept {
  // Only one ASCII letter or digit is a key: "a" becomes 'A', and names such as "F1" or "Space"
  // are refused.
  if (name.size() != 1) return std::nullopt;
  const char key = ascii_upper(name.front());
  if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) return key;
  return std::nullopt;
}

}  // namespace

Result<Accelerator> parse_accelerator(std::string_view text) {
  const std::vector<std::string_view> tokens = split_tokens(text);
  Accelerator accelerator;
  // A repeated modifier is OR-ed in again, so it changes nothing.
  for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
    const auto modifier = modifier_named(tokens[i]);
    if (!modifier) return fail(fmt::format("invalid accelerator \"{}\": \"{}\" is not a modifier", text, tokens[i]));
    accelerator.modifiers = static_cast<std::uint8_t>(accelerator.modifiers | static_cast<std::uint8_t>(*modifier));
  }
  const auto key = key_named(tokens.back());
  if (!key) {
    // An empty last token, as from "Ctrl+" or "", means no key was named at all.
    return fail(tokens.back().empty()
                    ? fmt::format("invalid accelerator \"{}\": no key is named", text)
                    : fmt::format("invalid accelerator \"{}\": \"{}\" is not a key", text, tokens.back()));
  }
  accelerator.key = *key;
  return accelerator;
}

std::string accelerator_text(const Accelerator& accelerator) {
  std::string text;
  // The order is fixed whatever the input's was, so "shift+ctrl+s" is written "Ctrl+Shift+S".
  if (accelerator.has(Modifier::Control)) text += "Ctrl+";
  if (accelerator.has(Modifier::Alt)) text += "Alt+";
  if (accelerator.has(Modifier::Shift)) text += "Shift+";
  text += accelerator.key;
  return text;
}

}  // namespace moravel::platform
