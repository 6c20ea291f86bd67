/*
 * Tells which package format the running build came from by reading a fixed-size marker string
 * embedded in the binary, and maps package kinds to marker suffixes and installer names. The
 * marker is package_kind_marker_prefix followed by a suffix naming the kind. current_package_kind
 * copies the marker out of its volatile storage and decodes it with package_kind_from_marker.
 * find_package_kind_markers finds recognisable markers in a file's bytes.
 */
#include "updater/package_kind.hpp"

#include <algorithm>
#include <array>
#include <utility>

// The marker itself. `used` and `retain` keep the compiler and the linker (even with
// --gc-sections) from dropping it; `volatile` keeps the compiler from folding the comparison
// below into a constant, since the packaging step changes these bytes after linking.
extern "C"
    [[gnu::used,
      gnu::retain]] volatile const char moravel_package_kind_marker[moravel::updater::package_kind_marker_size + 1] =
        "MORAVEL_PACKAGE_KIND_IS_UNK";

namespace moravel::updater {
namespace {

// Suffixes stored after package_kind_marker_prefix; a kind missing from this table gets
// unpackaged_marker_suffix from marker_suffix.
constexpr std::array<std::pair<PackageKind, std::string_view>, 5> suffixes{{
    {PackageKind::Deb, "DEB"},
    {PackageKind::Rpm, "RPM"},
    {PackageKind::AppImage, "APP"},
    {PackageKind::Msi, "MSI"},
    {PackageKind::Nsis, "NSS"},
}};

constexpr std::array<std::pair<PackageKind, std::string_view>, 5> installer_names{{
    {PackageKind::Deb, "deb"},
    {PackageKind::Rpm, "rpm"},
    {PackageKind::AppImage, "appimage"},
    {PackageKind::Msi, "msi"},
    {PackageKind::Nsis, "nsis"},
}};

}  // namespace

std::optional<std::string_view> installer_name(PackageKind kind) noexcept {
  for (const auto& [known, name] : installer_names) {
    if (known == kind) return name;
  }
  return std::nullopt;
}

std::optional<PackageKind> package_kind_from_installer_name(std::string_view name) noexcept {
  for (const auto& [kind, known] : installer_names) {
    if (known == name) return kind;
  }
  return std::nullopt;
}

std::string_view marker_suffix(PackageKind kind) noexcept {
  for (const auto& [known, suffix] : suffixes) {
    if (known == kind) return suffix;
  }
  return unpackaged_marker_suffix;
}

PackageKind package_kind_from_marker(std::string_view marker) noexcept {
  // A marker of the wrong length or prefix, or with an unlisted suffix, gives Unknown.
  if (marker.size() != package_kind_marker_size || !marker.starts_with(package_kind_marker_prefix)) {
    return PackageKind::Unknown;
  }
  std::string_view suffix = marker.substr(package_kind_marker_prefix.size());
  for (const auto& [kind, known] : suffixes) {
    if (known == suffix) return kind;
  }
  return PackageKind::Unknown;
}

PackageKind current_package_kind() noexcept {
  std::array<char, package_kind_marker_size> copy{};
  // Copied element by element because a string_view cannot view volatile characters.
  for (std::size_t i = 0; i < copy.size(); ++i) copy[i] = moravel_package_kind_marker[i];
  return package_kind_from_marker(std::string_view(copy.data(), copy.size()));
}

std::vector<std::size_t> find_package_kind_markers(std::string_view file_bytes) {
  std::vector<std::size_t> offsets;
  for (std::size_t pos = file_bytes.find(package_kind_marker_prefix); pos != std::string_view::npos;
       pos = file_bytes.find(package_kind_marker_prefix, pos + 1)) {
    std::string_view candidate = file_bytes.substr(pos, package_kind_marker_size);
    if (candidate.size() != package_kind_marker_size) break;
    std::string_view suffix = candidate.substr(package_kind_marker_prefix.size());
    // Unlike package_kind_from_marker, this also accepts the unpackaged suffix.
    bool known =
        suffix == unpackaged_marker_suffix ||
        std::any_of(suffixes.begin(), suffixes.end(), [&](const auto& entry) { return entry.second == suffix; });
    if (known) offsets.push_back(pos);
  }
  return offsets;
}

}  // namespace moravel::updater
