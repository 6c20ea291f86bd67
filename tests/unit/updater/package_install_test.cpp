// deb and rpm installation through stand-in pkexec, zenity, kdialog and sudo programs that
// record their argument vectors, their standard input and the package they were given. pkexec
// and sudo are run by absolute path (the stand-ins' folder takes the place of /usr/bin), the
// password dialogs through PATH.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>

#include "test_support.hpp"
#include "updater/install.hpp"

namespace moravel::updater {
namespace {

namespace fs = std::filesystem;
using log::Level;

// Records call N of program P as $STUB_LOG/P.N.args (one argument per line), P.N.stdin (for
// "sudo -S"), P.N.package (a copy of the last argument when it names a file); prints
// $STUB_LOG/P.output and exits with $STUB_LOG/P.N.exit, else $STUB_LOG/P.exit, else 0.
constexpr const char* stub_script = R"STUB(#!/bin/sh
PATH=/usr/bin:/bin
name=${0##*/}
n=1
while [ -e "$STUB_LOG/$name.$n.args" ]; do n=$((n+1)); done
printf '%s\n' "$@" > "$STUB_LOG/$name.$n.args"
if [ "$1" = "-S" ]; then cat > "$STUB_LOG/$name.$n.stdin"; fi
for last; do :; done
if [ -f "$last" ]; then cp "$last" "$STUB_LOG/$name.$n.package"; fi
cat "$STUB_LOG/$name.output" 2>/dev/null
if [ -f "$STUB_LOG/$name.$n.exit" ]; then exit "$(cat "$STUB_LOG/$name.$n.exit")"; fi
if [ -f "$STUB_LOG/$name.exit" ]; then exit "$(cat "$STUB_LOG/$name.exit")"; fi
exit 0
)STUB";

// An ar archive whose first member is debian-binary holding "2.0\n"; it passes the deb check, as
// DebThroughPkexec shows.
const std::string deb_package =
    std::string("!<arch>\ndebian-binary   1700000000  0     0     100644  4         `\n2.0\n");
// Eight magic bytes followed by 120 filler bytes, 128 in all; the refusal cases show that the
// first 96 bytes alone are too short.
const std::string rpm_package = std::string("\xED\xAB\xEE\xDB\x03\x00\x00\x01", 8) + std::string(120, 'r');

class PackageInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    // Separate folders hold the PATH programs, the absolute-path system programs, the call
    // records, the two temporary-directory candidates and the installed program.
    for (const char* dir : {"bin", "system", "log", "tmp", "cache", "app"}) fs::create_directories(tree_ / dir);
    // This is the install target. Its folder is the last temporary-directory candidate, and its
    // contents show whether an update overwrote it.
    test::write_file(tree_ / "app" / "moravel", "installed program");
  }

  // Puts a stand-in for `program` where the installation looks for it: pkexec and sudo in the
  // system folder, the dialogs on PATH. `exit_code` is its default exit status.
  void stub(const std::string& program, int exit_code = 0, const std::string& output = "") {
    // programs() names pkexec and sudo by absolute path in "system", so those two must go there;
    // dialogs are found through PATH, which holds only "bin".
    const bool system = program == "pkexec" || program == "sudo";
    fs::path script = tree_ / (system ? "system" : "bin") / program;
    test::write_file(script, stub_script);
    // The script must be executable for the installer to run it.
    fs::permissions(script, static_cast<fs::perms>(0755));
    // Default exit status, which the script reads when no per-call file exists.
    test::write_file(tree_ / "log" / (program + ".exit"), std::to_string(exit_code));
    if (!output.empty()) test::write_file(tree_ / "log" / (program + ".output"), output);
  }
  // A per-call exit file wins over the default, since the script checks it first.
  void exit_code_for_call(const std::string& program, int call, int exit_code) {
    test::write_file(tree_ / "log" / (program + "." + std::to_string(call) + ".exit"), std::to_string(exit_code));
  }

  // Call N happened exactly when its args file was written.
  [[nodiscard]] bool called(const std::string& program, int call = 1) const {
    return fs::exists(tree_ / "log" / (program + "." + std::to_string(call) + ".args"));
  }
  [[nodiscard]] std::string args(const std::string& program, int call = 1) const {
    return test::read_file(tree_ / "log" / (program + "." + std::to_string(call) + ".args"));
  }
  [[nodiscard]] std::string recorded(const std::string& program, int call, const std::string& what) const {
    return test::read_file(tree_ / "log" / (program + "." + std::to_string(call) + "." + what));
  }

  // dpkg and rpm get their real paths, but they only appear as arguments to the recorded pkexec or
  // sudo, which log them instead of running them.
  [[nodiscard]] SystemPrograms programs() const {
    return SystemPrograms{tree_ / "system" / "pkexec", tree_ / "system" / "sudo", "/usr/bin/dpkg", "/usr/bin/rpm"};
  }

  // Installs into app/moravel with the fixture's program paths.
  Result<void> install(const std::string& package, PackageKind kind) {
    return install_system_package(reinterpret_cast<const std::uint8_t*>(package.data()), package.size(), kind,
                                  tree_ / "app" / "moravel", programs());
  }

  // The package path named in a recorded argument list, checked against the expected layout.
  std::string package_path(const std::string& arguments, const std::string& extension) const {
    // Matches moravel-update-EXT-XXXXXX/package.EXT under TMPDIR, with six alphanumerics. On no
    // match it returns an empty string, so later comparisons fail instead of throwing.
    std::smatch match;
    std::regex pattern((tree_ / "tmp").string() + "/moravel-update-" + extension + "-[A-Za-z0-9]{6}/package\\." +
                       extension);
    EXPECT_TRUE(std::regex_search(arguments, match, pattern)) << arguments;
    return match.empty() ? std::string() : match.str();
  }

  // Declared first, so it exists before the ScopedEnv members below, whose initializers use it;
  // members are destroyed in reverse order, so the environment is restored before tree_ is
  // destroyed.
  test::TempTree tree_;
  // PATH holds only the bin folder, so no real dialog program can be found.
  test::ScopedEnv path_{"PATH", (tree_ / "bin").string()};
  test::ScopedEnv log_dir_{"STUB_LOG", (tree_ / "log").string()};
  // TMPDIR and XDG_CACHE_HOME point at fixture folders, the first two temporary-directory
  // candidates.
  test::ScopedEnv tmpdir_{"TMPDIR", (tree_ / "tmp").string()};
  test::ScopedEnv cache_{"XDG_CACHE_HOME", (tree_ / "cache").string()};
  test::LogRecorder log_;
};

// A successful pkexec ends the chain: zenity is stubbed but never run.
TEST_F(PackageInstall, DebThroughPkexec) {
  stub("pkexec", 0);
  stub("zenity", 0, "unused");
  auto installed = install(deb_package, PackageKind::Deb);
  ASSERT_TRUE(installed) << installed.error().message;
  std::string path = package_path(args("pkexec"), "deb");
  // pkexec receives the dpkg path, -i and the temporary package copy, and that copy held exactly
  // the given bytes.
  EXPECT_EQ(args("pkexec"), "/usr/bin/dpkg\n-i\n" + path + "\n");
  EXPECT_EQ(recorded("pkexec", 1, "package"), deb_package);
  EXPECT_FALSE(called("zenity"));
  EXPECT_FALSE(fs::exists(fs::path(path).parent_path()));  // the temporary directory is gone
  EXPECT_TRUE(log_.contains(Level::Debug, "installed " + path + " with pkexec"));
}

// rpm gets -U; the temporary folder is empty afterwards.
TEST_F(PackageInstall, RpmThroughPkexec) {
  stub("pkexec", 0);
  auto installed = install(rpm_package, PackageKind::Rpm);
  ASSERT_TRUE(installed) << installed.error().message;
  std::string path = package_path(args("pkexec"), "rpm");
  EXPECT_EQ(args("pkexec"), "/usr/bin/rpm\n-U\n" + path + "\n");
  EXPECT_EQ(recorded("pkexec", 1, "package"), rpm_package);
  EXPECT_TRUE(fs::is_empty(tree_ / "tmp"));
}

// Exit status 126 from pkexec moves on to the password dialogs, zenity first.
TEST_F(PackageInstall, PkexecRefusedThenZenityPasswordGoesToSudoOnStandardInput) {
  stub("pkexec", 126);
  stub("zenity", 0, "  correct horse\xc2\xa0\n");
  stub("kdialog", 0, "unused");
  stub("sudo", 0);
  auto installed = install(deb_package, PackageKind::Deb);
  ASSERT_TRUE(installed) << installed.error().message;
  EXPECT_EQ(args("zenity"),
            "--password\n--title=Authentication Required\n--text=Enter your password to install the update:\n");
  EXPECT_FALSE(called("kdialog"));
  std::string path = package_path(args("sudo"), "deb");
  EXPECT_EQ(args("sudo"), "-S\n/usr/bin/dpkg\n-i\n" + path + "\n");
  // The leading spaces and the bytes after "horse" are trimmed, and a single newline ends the
  // password sent to sudo -S.
  EXPECT_EQ(recorded("sudo", 1, "stdin"), "correct horse\n");
  EXPECT_EQ(recorded("sudo", 1, "package"), deb_package);
  EXPECT_FALSE(called("sudo", 2));
  EXPECT_TRUE(log_.contains(Level::Debug, "installed " + path + " with GUI sudo"));
  // The password must not appear in any logged message.
  for (const auto& line : log_.lines()) EXPECT_EQ(line.message.find("correct horse"), std::string::npos);
}

// No pkexec is stubbed, so it cannot start. Exit status 1 from zenity counts as a refusal, and
// kdialog is asked next with its own arguments.
TEST_F(PackageInstall, ZenityCancelledThenKdialog) {
  stub("zenity", 1);
  stub("kdialog", 0, "p\xffw\n");
  stub("sudo", 0);
  auto installed = install(rpm_package, PackageKind::Rpm);
  ASSERT_TRUE(installed) << installed.error().message;
  EXPECT_EQ(args("kdialog"), "--password\nEnter your password to install the update:\n");
  EXPECT_EQ(args("sudo"), "-S\n/usr/bin/rpm\n-U\n" + package_path(args("sudo"), "rpm") + "\n");
  EXPECT_EQ(recorded("sudo", 1, "stdin"), "p\xEF\xBF\xBDw\n");  // invalid UTF-8 replaced
}

// The first sudo -S call fails, so a second, plain sudo call runs on the same package file.
TEST_F(PackageInstall, WrongPasswordThenPlainSudo) {
  stub("zenity", 0, "wrong");
  stub("sudo", 0);
  exit_code_for_call("sudo", 1, 1);
  auto installed = install(deb_package, PackageKind::Deb);
  ASSERT_TRUE(installed) << installed.error().message;
  std::string path = package_path(args("sudo", 2), "deb");
  EXPECT_EQ(args("sudo", 1), "-S\n/usr/bin/dpkg\n-i\n" + path + "\n");
  EXPECT_EQ(args("sudo", 2), "/usr/bin/dpkg\n-i\n" + path + "\n");
  EXPECT_TRUE(log_.contains(Level::Debug, "installed " + path + " with sudo"));
}

// With no password from either dialog, sudo -S is skipped and only plain sudo runs. Its failure
// gives the generic message, and the temporary folder is still removed.
TEST_F(PackageInstall, NoPkexecAndDialogsCancelledThenPlainSudoFails) {
  stub("zenity", 1);
  stub("kdialog", 1);
  stub("sudo", 1);
  auto installed = install(deb_package, PackageKind::Deb);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error().message, "Failed to install package");
  EXPECT_EQ(args("sudo"), "/usr/bin/dpkg\n-i\n" + package_path(args("sudo"), "deb") + "\n");
  EXPECT_FALSE(called("sudo", 2));
  EXPECT_TRUE(fs::is_empty(tree_ / "tmp"));
}

// What installs with administrator rights is never looked up in PATH: stand-ins there that
// would take the package (and, for "sudo -S", the password) are not run.
TEST_F(PackageInstall, ProgramsWithAdministratorRightsAreNotTakenFromPath) {
  // Each decoy leaves a marker file if it runs; none may appear.
  for (const char* decoy : {"pkexec", "sudo", "dpkg", "rpm"}) {
    fs::path script = tree_ / "bin" / decoy;
    test::write_file(script, std::string("#!/bin/sh\ntouch \"$STUB_LOG/decoy-") + decoy + "\"\nexit 0\n");
    fs::permissions(script, static_cast<fs::perms>(0755));
  }
  stub("pkexec", 126);
  stub("zenity", 0, "secret");
  stub("sudo", 0);
  // Both installs go from pkexec (126) to zenity and then to sudo -S; the deb is sudo call 1 and
  // the rpm sudo call 2.
  ASSERT_TRUE(install(deb_package, PackageKind::Deb));
  ASSERT_TRUE(install(rpm_package, PackageKind::Rpm));
  for (const char* decoy : {"pkexec", "sudo", "dpkg", "rpm"}) {
    EXPECT_FALSE(fs::exists(tree_ / "log" / (std::string("decoy-") + decoy))) << decoy << " was taken from PATH";
  }
  EXPECT_EQ(args("pkexec", 1), "/usr/bin/dpkg\n-i\n" + package_path(args("pkexec", 1), "deb") + "\n");
  EXPECT_EQ(args("sudo", 2), "-S\n/usr/bin/rpm\n-U\n" + package_path(args("sudo", 2), "rpm") + "\n");
  // The real programs' places.
  const SystemPrograms real;
  EXPECT_EQ(real.pkexec, "/usr/bin/pkexec");
  EXPECT_EQ(real.sudo, "/usr/bin/sudo");
  EXPECT_EQ(real.dpkg, "/usr/bin/dpkg");
  EXPECT_EQ(real.rpm, "/usr/bin/rpm");
}

// Nothing is stubbed: pkexec and sudo are absent from the system folder and PATH has no dialogs,
// so the error is the operating system's message for a missing file.
TEST_F(PackageInstall, NothingToRunIsTheOsError) {
  auto installed = install(deb_package, PackageKind::Deb);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error().message, "No such file or directory (os error 2)");
  EXPECT_TRUE(fs::is_empty(tree_ / "tmp"));
}

// Each case is refused before any program runs or any file is written; only packages claimed as
// deb log the deb warning.
TEST_F(PackageInstall, PackagesThatAreNotWhatTheyClaimAreRefusedBeforeAnythingIsWritten) {
  stub("pkexec", 0);
  struct Case {
    const char* name;
    std::string package;
    PackageKind kind;
    bool warns;
  };
  const Case cases[] = {
      {"not a deb", "#!/bin/sh\necho not a deb package at all\n", PackageKind::Deb, true},
      {"ar archive of another kind", "!<arch>\ncontrol.tar.gz  0 0 0", PackageKind::Deb, true},
      {"deb shorter than its magic", "!<arch>\ndebian-binar", PackageKind::Deb, true},
      {"rpm too short", rpm_package.substr(0, 96), PackageKind::Rpm, false},
      {"rpm without its magic", std::string(120, 'x'), PackageKind::Rpm, false},
      {"deb given as rpm", deb_package + std::string(100, 'x'), PackageKind::Rpm, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh recorder for each case, so the warning check sees only that case.
    test::LogRecorder log;
    auto installed = install(c.package, c.kind);
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().message, "invalid updater binary format");
    EXPECT_EQ(log.contains(Level::Warn, "update is not a valid deb package"), c.warns);
  }
  EXPECT_FALSE(called("pkexec"));
  EXPECT_TRUE(fs::is_empty(tree_ / "tmp"));
  EXPECT_TRUE(fs::is_empty(tree_ / "cache"));
}

// TMPDIR is tried first, then XDG_CACHE_HOME, then the target program's folder; each inner
// ScopedEnv overrides the fixture's value only within its block.
TEST_F(PackageInstall, TemporaryDirectoryCandidatesInOrder) {
  stub("pkexec", 0);
  {
    test::ScopedEnv missing_tmp("TMPDIR", (tree_ / "missing").string());
    ASSERT_TRUE(install(deb_package, PackageKind::Deb));
    EXPECT_NE(args("pkexec", 1).find((tree_ / "cache" / "moravel-update-deb-").string()), std::string::npos);
  }
  {
    test::ScopedEnv missing_tmp("TMPDIR", (tree_ / "missing").string());
    test::ScopedEnv missing_cache("XDG_CACHE_HOME", (tree_ / "missing-cache").string());
    ASSERT_TRUE(install(deb_package, PackageKind::Deb));
    EXPECT_NE(args("pkexec", 2).find((tree_ / "app" / "moravel-update-deb-").string()), std::string::npos);
  }
  {
    test::ScopedEnv missing_tmp("TMPDIR", (tree_ / "missing").string());
    test::ScopedEnv missing_cache("XDG_CACHE_HOME", (tree_ / "missing-cache").string());
    // With all three candidates missing, the install stops before running pkexec.
    auto installed =
        install_system_package(reinterpret_cast<const std::uint8_t*>(deb_package.data()), deb_package.size(),
                               PackageKind::Deb, tree_ / "missing-app" / "moravel", programs());
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().message, "failed to create temporary directory");
    EXPECT_FALSE(called("pkexec", 3));
  }
  // Every temporary directory was removed, including the one made beside the program, so app holds
  // only moravel.
  for (const char* dir : {"tmp", "cache"}) EXPECT_TRUE(fs::is_empty(tree_ / dir));
  EXPECT_EQ(std::distance(fs::directory_iterator(tree_ / "app"), fs::directory_iterator()), 1);
}

// A deb goes to the system installer and leaves to_path untouched. Each other kind listed writes
// its bytes to to_path directly, without pkexec.
TEST_F(PackageInstall, InstallUpdateDispatchesOnThePackageKind) {
  stub("pkexec", 0);
  auto to_path = tree_ / "app" / "moravel";
  auto deb = install_update(reinterpret_cast<const std::uint8_t*>(deb_package.data()), deb_package.size(),
                            PackageKind::Deb, to_path, programs());
  ASSERT_TRUE(deb);
  EXPECT_TRUE(called("pkexec", 1));
  EXPECT_EQ(test::read_file(to_path), "installed program");
  for (auto kind : {PackageKind::AppImage, PackageKind::Unknown, PackageKind::Msi, PackageKind::Nsis}) {
    std::string program = test::appimage_bytes("replacement " + std::to_string(static_cast<int>(kind)));
    ASSERT_TRUE(install_update(reinterpret_cast<const std::uint8_t*>(program.data()), program.size(), kind, to_path));
    EXPECT_EQ(test::read_file(to_path), program);
  }
  EXPECT_FALSE(called("pkexec", 2));
}

}  // namespace
}  // namespace moravel::updater
