#pragma once
// How this copy of the program was packaged, recorded in a 27-byte marker inside the executable.
//
// One build serves every package: the executable carries
//   "MORAVEL_PACKAGE_KIND_IS_UNK"  (unpackaged: unknown kind)
// and the packaging step overwrites the last three letters in the finished file with DEB, RPM,
// APP, MSI or NSS (packaging/tools/moravel-package-kind does that and reads it back with the
// functions below).
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/package_kind.hpp"

namespace moravel::updater {

using PackageKind = platform::PackageKind;

inline constexpr std::size_t package_kind_marker_size = 27;
inline constexpr std::string_view package_kind_marker_prefix = "MORAVEL_PACKAGE_KIND_IS_";
inline constexpr std::string_view unpackaged_marker_suffix = "UNK";

// "deb", "rpm", "appimage", "msi", "nsis"; unknown has none.
std::optional<std::string_view> installer_name(PackageKind kind) noexcept;
std::optional<PackageKind> package_kind_from_installer_name(std::string_view name) noexcept;

// The three letters that end the marker of `kind` (unknown: the unpackaged suffix).
std::string_view marker_suffix(PackageKind kind) noexcept;

// Compares a marker text with the five known ones; any other text or length means unknown.
PackageKind package_kind_from_marker(std::string_view marker) noexcept;

// Reads the marker of the running executable.
PackageKind current_package_kind() noexcept;

// Offsets in an executable's bytes where a marker starts (the prefix followed by one of the
// known suffixes or the unpackaged one). A well-formed executable has exactly one.
std::vector<std::size_t> find_package_kind_markers(std::string_view file_bytes);

}  // namespace moravel::updater
