#pragma once
// Installing a verified package. Nothing here runs before the signature check has passed.
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "platform/result.hpp"
#include "updater/package_kind.hpp"

namespace moravel::updater {

// The programs that install a package with administrator rights, by absolute path: never found
// through PATH, which anything running in the user's session may have set. pkexec is also
// given the package manager's absolute path, since it would look a bare name up in PATH itself.
// Tests point them elsewhere.
struct SystemPrograms {
  std::filesystem::path pkexec = "/usr/bin/pkexec";
  std::filesystem::path sudo = "/usr/bin/sudo";
  std::filesystem::path dpkg = "/usr/bin/dpkg";
  std::filesystem::path rpm = "/usr/bin/rpm";
};

// deb and rpm go to the package manager; every other kind (AppImage, msi, nsis, unknown)
// replaces the file at the extract path.
Result<void> install_update(const std::uint8_t* data, std::size_t size, PackageKind kind,
                            const std::filesystem::path& extract_path, const SystemPrograms& programs = {});

// A deb or rpm package: magic check, a temporary copy, then pkexec; else a password from zenity
// or kdialog given to "sudo -S"; else plain sudo. Fails with "invalid updater binary format",
// "failed to create temporary directory", "Failed to install package" or an OS error.
Result<void> install_system_package(const std::uint8_t* data, std::size_t size, PackageKind kind,
                                    const std::filesystem::path& extract_path, const SystemPrograms& programs = {});

// An AppImage, raw or as a gzip-compressed tar holding one. The package (or the archive's entry)
// must be an AppImage. The new program is written to a temporary file beside the old one
// (".<name>.moravel-update-XXXXXX"), put on disk, then renamed over the old one, so that the
// path holds one of the two complete programs at every instant, a crash included; a crash
// before the rename can leave that one temporary file behind. A raw AppImage keeps the old
// file's permission bits, an archive entry brings its own.
Result<void> install_appimage(const std::uint8_t* data, std::size_t size, const std::filesystem::path& extract_path);

// An ELF file carrying the AppImage type-2 magic ('A', 'I', 2 at offset 8).
inline constexpr std::size_t appimage_head_size = 11;
bool is_appimage(const std::uint8_t* data, std::size_t size) noexcept;

}  // namespace moravel::updater
