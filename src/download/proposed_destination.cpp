/*
 * Turns a page's suggested name and URL into a free path in the download folder, and into the
 * state the save dialog opens in. The name is made safe, split at its first dot, and has its stem
 * checked against a data: URL before the counter search. Every existence check goes through the
 * caller's predicate, so the registry can count reserved names as taken.
 */
#include "download/proposed_destination.hpp"

#include <fmt/format.h>

#include <system_error>

#include "platform/utf8.hpp"

namespace moravel::download {
namespace {

constexpr std::string_view unknown_name = "Unknown";

}  // namespace

bool entry_exists(const std::filesystem::path& path) noexcept {
  std::error_code error;
  // symlink_status does not follow the final link, so a dangling link still counts. A lookup error
  // gives a status that exists() reports as absent.
  return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

NameParts split_name(std::string_view name) {
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return {std::string(name), {}};
  return {std::string(name.substr(0, dot)), std::string(name.substr(dot))};
}

std::string safe_file_name(std::string_view suggested) {
  const std::size_t slash = suggested.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? suggested : suggested.substr(slash + 1);
  if (last.empty() || last == "." || last == "..") return std::string(unknown_name);
  return std::string(last);
}

std::string stem_for_url(std::string_view url, std::string stem) {
  if (!url.starts_with("data:")) return stem;
  const std::size_t slash = url.find('/');
  if (slash == std::string_view::npos) return stem;
  const std::size_t comma = url.find(',', slash + 1);
  if (comma == std::string_view::npos) return stem;
  // Example: for data:text/plain;charset=utf-8,hello the prefix is "plain;charset=utf-8,", so a
  // stem beginning with it becomes Unknown.
  const std::string prefix = fmt::format("{},", url.substr(slash + 1, comma - slash - 1));
  return std::string_view(stem).starts_with(prefix) ? std::string(unknown_name) : stem;
}

std::filesystem::path proposed_destination(const std::optional<std::filesystem::path>& folder,
                                           std::string_view suggested_name, std::string_view url,
                                           const ExistsFn& exists) {
  NameParts parts = split_name(safe_file_name(suggested_name));
  parts.stem = stem_for_url(url, std::move(parts.stem));
  const std::filesystem::path base = folder.value_or(std::filesystem::path());
  std::filesystem::path candidate = base / (parts.stem + parts.extension);
  // Example: with report.pdf taken, tries report (1).pdf, then report (2).pdf. The loop stops only
  // when the predicate reports a free name.
  for (unsigned counter = 1; exists(candidate); ++counter) {
    candidate = base / fmt::format("{} ({}){}", parts.stem, counter, parts.extension);
  }
  return candidate;
}

platform::SaveDialogRequest save_dialog_request(const std::filesystem::path& proposed, const ExistsFn& exists) {
  platform::SaveDialogRequest request;
  request.title = "Save File";
  request.confirm_overwrite = true;
  if (proposed.has_filename()) request.name = utf8_lossy(proposed.filename().native());
  if (!proposed.parent_path().empty()) request.folder = proposed.parent_path();
  // Preselection needs both a name and a folder. A bare name is only typed in.
  if (request.name && request.folder && exists(*request.folder / proposed.filename())) {
    request.preselected = *request.folder / proposed.filename();
  }
  return request;
}

}  // namespace moravel::download
