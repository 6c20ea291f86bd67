#pragma once
// Installing a verified package. Nothing here runs before the signature check has passed.
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "platform/result.hpp"
#include "updater/package_kind.hpp"

namespace moravel::updater {

// deb and rpm go to the package manager; every other kind (AppImage, msi, nsis, unknown)
// replaces the file at the extract path.
Result<void> install_update(const std::uint8_t* data, std::size_t size, PackageKind kind,
                            const std::filesystem::path& extract_path);

// A deb or rpm package: magic check, a temporary copy, then pkexec; else a password from zenity
// or kdialog given to "sudo -S"; else plain sudo. Fails with "invalid updater binary format",
// "failed to create temporary directory", "Failed to install package" or an OS error.
Result<void> install_system_package(const std::uint8_t* data, std::size_t size, PackageKind kind,
                                    const std::filesystem::path& extract_path);

// An AppImage, raw or as a gzip-compressed tar holding one: the old file is moved aside into a
// temporary directory on the same file system and put back on any failure.
Result<void> install_appimage(const std::uint8_t* data, std::size_t size, const std::filesystem::path& extract_path);

}  // namespace moravel::updater
