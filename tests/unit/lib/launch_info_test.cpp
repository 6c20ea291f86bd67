#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/application.hpp"
#include "platform/package_kind.hpp"

namespace moravel::platform {
namespace {

std::string kind_name(PackageKind kind) {
  switch (kind) {
    case PackageKind::Deb: return "deb";
    case PackageKind::Rpm: return "rpm";
    case PackageKind::AppImage: return "appimage";
    case PackageKind::Msi: return "msi";
    case PackageKind::Nsis: return "nsis";
    case PackageKind::Unknown: break;
  }
  return "unknown";
}

struct Case {
  std::optional<std::string> variable;
  PackageKind kind;
  std::optional<std::filesystem::path> honoured;
};

// An APPIMAGE variable inherited from another AppImage's terminal names that other program:
// only an AppImage copy replaces and restarts the file it names.
const Case cases[] = {
    {"/home/u/Moravel.AppImage", PackageKind::AppImage, "/home/u/Moravel.AppImage"},
    {"/home/u/Other.AppImage", PackageKind::Deb, std::nullopt},
    {"/home/u/Other.AppImage", PackageKind::Rpm, std::nullopt},
    {"/home/u/Other.AppImage", PackageKind::Unknown, std::nullopt},
    {"", PackageKind::AppImage, std::nullopt},
    {std::nullopt, PackageKind::AppImage, std::nullopt},
    {std::nullopt, PackageKind::Deb, std::nullopt},
};

TEST(HonouredAppImage, OnlyTheAppImageKindTakesTheVariable) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variable.value_or("(unset)") + " " + kind_name(c.kind));
    EXPECT_EQ(honoured_appimage(c.variable, c.kind), c.honoured);
  }
}

// The restart follows the same decision: a deb copy started from another AppImage's terminal
// restarts itself, not that other program.
TEST(LaunchInfoRestartPath, IsTheHonouredAppImageElseTheExecutable) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variable.value_or("(unset)") + " " + kind_name(c.kind));
    LaunchInfo launch;
    launch.appimage = c.variable;
    launch.package_kind = c.kind;
    launch.executable = "/usr/bin/moravel";
    EXPECT_EQ(launch.restart_path(), c.honoured.value_or("/usr/bin/moravel"));
  }
}

TEST(LaunchInfoCapture, RecordsTheKindItIsGiven) {
  char name[] = "moravel";
  char* argv[] = {name, nullptr};
  EXPECT_EQ(LaunchInfo::capture(1, argv, PackageKind::AppImage).package_kind, PackageKind::AppImage);
  EXPECT_EQ(LaunchInfo::capture(1, argv, PackageKind::Deb).package_kind, PackageKind::Deb);
}

}  // namespace
}  // namespace moravel::platform
