/*
 * Builds the user-facing texts of the update dialogs with fmt, from the product name, the
 * versions, the release notes and the website host.
 */
#include "update/update_texts.hpp"

#include <fmt/format.h>

#include "updater/utf8.hpp"

namespace moravel {

// Absent notes, or notes that are only whitespace, give the headline alone. For example, product
// "Moravel", version "1.2.0" and notes "  \n" give "Moravel 1.2.0 is available." with no blank
// line after it.
std::string offer_text(std::string_view product, std::string_view version, const std::optional<std::string>& notes) {
  // Release notes come from JSON and are therefore valid UTF-8.
  const std::string_view trimmed = notes ? updater::trim_unicode_whitespace(*notes) : std::string_view();
  if (trimmed.empty()) return fmt::format("{} {} is available.", product, version);
  return fmt::format("{} {} is available.\n\n{}", product, version, trimmed);
}

std::string latest_version_text(std::string_view product, std::string_view running_version) {
  return fmt::format("{} {} is the latest version.", product, running_version);
}

// The host is inserted as given, so it must carry its own scheme for the download address to be
// usable.
std::string check_failed_text(std::string_view error, std::string_view website_host) {
  return fmt::format("{}\n\nYou can download the latest version from {}/download.", error, website_host);
}

}  // namespace moravel
