#include "updater/install.hpp"

namespace moravel::updater {

Result<void> install_update(const std::uint8_t* data, std::size_t size, PackageKind kind,
                            const std::filesystem::path& extract_path) {
  if (kind == PackageKind::Deb || kind == PackageKind::Rpm)
    return install_system_package(data, size, kind, extract_path);
  return install_appimage(data, size, extract_path);
}

}  // namespace moravel::updater
