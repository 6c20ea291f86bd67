/*
 * Chooses the installer for a package: Deb and Rpm go to the system package path, and every other
 * kind is written as an AppImage.
 */
#include "updater/install.hpp"

namespace moravel::updater {

Result<void> install_update(const std::uint8_t* data, std::size_t size, PackageKind kind,
                            const std::filesystem::path& extract_path, const SystemPrograms& programs) {
  if (kind == PackageKind::Deb || kind == PackageKind::Rpm)
    return install_system_package(data, size, kind, extract_path, programs);
  return install_appimage(data, size, extract_path);
}

}  // namespace moravel::updater
