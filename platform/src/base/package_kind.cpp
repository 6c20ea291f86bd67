/*
 * Answers the AppImage variable's value as a path, but only for an AppImage package whose variable
 * is set and non-empty.
 */
#include "platform/package_kind.hpp"

namespace moravel::platform {

std::optional<std::filesystem::path> honoured_appimage(const std::optional<std::string>& appimage_variable,
                                                       PackageKind kind) {
  if (kind != PackageKind::AppImage || !appimage_variable || appimage_variable->empty()) return std::nullopt;
  return std::filesystem::path(*appimage_variable);
}

}  // namespace moravel::platform
