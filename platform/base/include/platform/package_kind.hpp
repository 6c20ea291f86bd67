#pragma once
// How this copy of the program was packaged. The updater reads it from a marker in the
// executable (updater/package_kind.hpp); the platform needs it to know whose AppImage an
// inherited APPIMAGE variable names.
#include <filesystem>
#include <optional>
#include <string>

namespace moravel::platform {

enum class PackageKind { Unknown, Deb, Rpm, AppImage, Msi, Nsis };

// The APPIMAGE path recorded at start-up names the file to replace and restart only when this
// copy is itself an AppImage: a copy installed otherwise, started from an AppImage's terminal,
// inherits that other program's variable.
[[nodiscard]] std::optional<std::filesystem::path> honoured_appimage(
    const std::optional<std::string>& appimage_variable, PackageKind kind);

}  // namespace moravel::platform
