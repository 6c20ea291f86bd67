#pragma once
// Where a download is proposed to go and how the save dialog opens on it. Pure functions: the
// file system is reached only through the `exists` predicate.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/save_dialog_request.hpp"

namespace moravel::download {

using ExistsFn = std::function<bool(const std::filesystem::path&)>;

// The file system's answer: true when anything, a dangling link included, has that name.
[[nodiscard]] bool entry_exists(const std::filesystem::path& path) noexcept;

struct NameParts {
  std::string stem;
  std::string extension;  // with its leading dot; empty when the name has none
  bool operator==(const NameParts&) const = default;
};

// Splits at the first dot: "report.tar.gz" gives "report" and ".tar.gz".
[[nodiscard]] NameParts split_name(std::string_view name);

// The final component of a suggested name: whatever a page or a server suggests, a download
// never lands outside the folder it is saved in. "../../x" gives "x"; a name with no usable
// final component ("", ".", "..", "a/") gives "Unknown".
[[nodiscard]] std::string safe_file_name(std::string_view suggested);

// For a data: URL, a stem that merely repeats the URL's media subtype and parameters (the text
// from the first "/" to the next ",", followed by ",") becomes "Unknown".
[[nodiscard]] std::string stem_for_url(std::string_view url, std::string stem);

// The folder joined with the suggested name, made safe; while something exists under that
// name, "stem (n)extension" with n counting from 1. No folder gives a bare file name.
[[nodiscard]] std::filesystem::path proposed_destination(const std::optional<std::filesystem::path>& folder,
                                                         std::string_view suggested_name, std::string_view url,
                                                         const ExistsFn& exists);

// How the save dialog opens on a proposed destination: in its folder when there is one, with
// the file selected when the folder already holds an entry of that name, else with the name
// typed in.
[[nodiscard]] platform::SaveDialogRequest save_dialog_request(const std::filesystem::path& proposed,
                                                              const ExistsFn& exists);

}  // namespace moravel::download
