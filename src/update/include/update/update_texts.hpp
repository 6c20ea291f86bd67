#pragma once
// What the update flow tells the user, word for word.
#include <optional>
#include <string>
#include <string_view>

namespace moravel {

inline constexpr std::string_view offer_title = "Update available";
inline constexpr std::string_view install_button = "Install and Restart";
inline constexpr std::string_view later_button = "Later";
inline constexpr std::string_view latest_version_title = "You have the latest version";
inline constexpr std::string_view check_failed_title = "Could not check for updates";

// "Moravel 0.2.0 is available." and, when the notes hold more than white space, a blank line
// and the notes trimmed of Unicode white space at both ends.
std::string offer_text(std::string_view product, std::string_view version, const std::optional<std::string>& notes);

// "Moravel 0.1.0 is the latest version."
std::string latest_version_text(std::string_view product, std::string_view running_version);

// The error's text and where to get the latest version by hand.
std::string check_failed_text(std::string_view error, std::string_view website_host);

}  // namespace moravel
