/*
 * Tests the package-kind marker: the fixed-width text that names how a build was packaged, its
 * mapping to and from installer names, and the packaging tool that rewrites that marker inside a
 * built executable, run as a real program on copies in a TempTree.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "test_support.hpp"
#include "updater/package_kind.hpp"

namespace moravel::updater {
namespace {

TEST(PackageKindMarker, OnlyTheFiveKnownTextsNameAKind) {
  struct Case {
    std::string marker;
    PackageKind kind;
  };
  // Only an exact, case-sensitive match of the prefix plus one of five upper-case codes names a
  // kind; "UNK", a lower-case code, a code one letter too long or too short, a changed prefix and
  // the empty text all give Unknown.
  const Case cases[] = {
      {"MORAVEL_PACKAGE_KIND_IS_DEB", PackageKind::Deb},
      {"MORAVEL_PACKAGE_KIND_IS_RPM", PackageKind::Rpm},
      {"MORAVEL_PACKAGE_KIND_IS_APP", PackageKind::AppImage},
      {"MORAVEL_PACKAGE_KIND_IS_MSI", PackageKind::Msi},
      {"MORAVEL_PACKAGE_KIND_IS_NSS", PackageKind::Nsis},
      {"MORAVEL_PACKAGE_KIND_IS_UNK", PackageKind::Unknown},
      {"MORAVEL_PACKAGE_KIND_IS_deb", PackageKind::Unknown},
      {"MORAVEL_PACKAGE_KIND_IS_DEBX", PackageKind::Unknown},
      {"MORAVEL_PACKAGE_KIND_IS_DE", PackageKind::Unknown},
      {"XORAVEL_PACKAGE_KIND_IS_DEB", PackageKind::Unknown},
      {"", PackageKind::Unknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.marker);
    EXPECT_EQ(package_kind_from_marker(c.marker), c.kind);
  }
  // Every marker is the prefix plus three letters, so stamping a kind swaps bytes of equal length
  // and never changes a file's size.
  EXPECT_EQ(std::string(package_kind_marker_prefix).size() + 3, package_kind_marker_size);
}

TEST(PackageKindMarker, InstallerNames) {
  EXPECT_EQ(installer_name(PackageKind::Deb), "deb");
  EXPECT_EQ(installer_name(PackageKind::Rpm), "rpm");
  EXPECT_EQ(installer_name(PackageKind::AppImage), "appimage");
  EXPECT_EQ(installer_name(PackageKind::Msi), "msi");
  EXPECT_EQ(installer_name(PackageKind::Nsis), "nsis");
  // Unknown has no installer name, and the reverse lookup below is case-sensitive.
  EXPECT_FALSE(installer_name(PackageKind::Unknown));
  EXPECT_EQ(package_kind_from_installer_name("appimage"), PackageKind::AppImage);
  EXPECT_FALSE(package_kind_from_installer_name("AppImage"));
}

TEST(PackageKindMarker, AnUnstampedBuildIsUnknown) { EXPECT_EQ(current_package_kind(), PackageKind::Unknown); }

// The packaging tool stamps a built executable, which then reads the new kind from its own
// marker; the tool reads it back through the same code.
TEST(PackageKindMarker, PackagingToolStampsABuiltExecutable) {
  test::TempTree tree;
  auto probe = tree / "probe";
  std::filesystem::copy_file(MORAVEL_TEST_MARKER_PROBE, probe);
  struct stat before {};
  ASSERT_EQ(stat(probe.c_str(), &before), 0);

  // A fresh copy of the probe reports its own kind as unknown, and the tool's "get" reads the same
  // answer from the file.
  EXPECT_EQ(test::run_command({probe.string()}).output, "unknown\n");
  EXPECT_EQ(test::run_command({MORAVEL_TEST_PACKAGE_KIND_TOOL, "get", probe.string()}).output, "unknown\n");
  // Ending on "unknown" shows that each stamp replaces the previous one and that a stamped file
  // can be reset.
  for (const char* kind : {"deb", "rpm", "appimage", "msi", "nsis", "unknown"}) {
    SCOPED_TRACE(kind);
    auto stamped = test::run_command({MORAVEL_TEST_PACKAGE_KIND_TOOL, "set", probe.string(), kind});
    EXPECT_EQ(stamped.exit_code, 0) << stamped.output;
    EXPECT_EQ(stamped.output, std::string(kind) + "\n");
    EXPECT_EQ(test::run_command({probe.string()}).output, std::string(kind) + "\n");
  }
  struct stat after {};
  ASSERT_EQ(stat(probe.c_str(), &after), 0);
  // Stamping rewrites the file in place: mode and size stay as they were and exactly one marker
  // remains.
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(after.st_size, before.st_size);
  EXPECT_EQ(find_package_kind_markers(test::read_file(probe)).size(), 1u);
}

TEST(PackageKindMarker, PackagingToolRefusesFilesWithoutOneMarker) {
  test::TempTree tree;
  test::write_file(tree / "none", "no marker here");
  test::write_file(tree / "two", "MORAVEL_PACKAGE_KIND_IS_UNK and MORAVEL_PACKAGE_KIND_IS_DEB");
  for (const char* name : {"none", "two"}) {
    auto result = test::run_command({MORAVEL_TEST_PACKAGE_KIND_TOOL, "set", (tree / name).string(), "deb"});
    // Exit code 1 means no marker or more than one, and the file stays untouched, as the check on
    // "two" shows.
    EXPECT_EQ(result.exit_code, 1) << name;
  }
  EXPECT_EQ(test::read_file(tree / "two"), "MORAVEL_PACKAGE_KIND_IS_UNK and MORAVEL_PACKAGE_KIND_IS_DEB");
  // A bad kind name gives exit code 2, even on a file that would also fail for lacking a marker.
  EXPECT_EQ(test::run_command({MORAVEL_TEST_PACKAGE_KIND_TOOL, "set", (tree / "none").string(), "zip"}).exit_code, 2);
}

}  // namespace
}  // namespace moravel::updater
