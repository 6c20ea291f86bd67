// AppImage installation against temporary extract paths.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <random>
#include <thread>

#include "archive_support.hpp"
#include "test_support.hpp"
#include "updater/install.hpp"

namespace moravel::updater {
namespace {

namespace fs = std::filesystem;
using log::Level;

// Keeps the permission bits plus the setuid, setgid and sticky bits (mask 07777) and drops the
// file type. If stat fails, the test fails and 0 comes back from the zeroed struct.
mode_t mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// Hands the string's bytes unchanged to install_appimage, so tests can build packages as
// std::string.
Result<void> install(const std::string& package, const fs::path& extract_path) {
  return install_appimage(reinterpret_cast<const std::uint8_t*>(package.data()), package.size(), extract_path);
}

class AppImageInstall : public ::testing::Test {
 protected:
  // Each test gets tmp, cache and app directories in its own tree. The old program starts at mode
  // 0755, which expect_unchanged checks.
  void SetUp() override {
    fs::create_directories(tree_ / "tmp");
    fs::create_directories(tree_ / "cache");
    fs::create_directories(tree_ / "app");
    app_ = tree_ / "app" / "Moravel.AppImage";
    test::write_file(app_, "old program");
    fs::permissions(app_, static_cast<fs::perms>(0755));
  }

  // The old program is in place and no temporary directory is left anywhere.
  void expect_unchanged() const {
    EXPECT_EQ(test::read_file(app_), "old program");
    EXPECT_EQ(mode_of(app_), 0755u);
    expect_no_leftovers();
  }
  // After any installation, successful or not, both temporary roots must be empty and the app
  // directory must hold the AppImage alone. A staged copy left beside the AppImage fails this
  // check.
  void expect_no_leftovers() const {
    EXPECT_TRUE(fs::is_empty(tree_ / "tmp"));
    EXPECT_TRUE(fs::is_empty(tree_ / "cache"));
    for (const auto& entry : fs::directory_iterator(tree_ / "app")) EXPECT_EQ(entry.path(), app_);
  }

  test::TempTree tree_;
  // Declared after tree_, so tree_ is built first, since members are constructed in declaration
  // order. TMPDIR and XDG_CACHE_HOME point into the tree so that expect_no_leftovers can see any
  // directory the installer creates there.
  test::ScopedEnv tmpdir_{"TMPDIR", (tree_ / "tmp").string()};
  test::ScopedEnv cache_{"XDG_CACHE_HOME", (tree_ / "cache").string()};
  test::LogRecorder log_;
  fs::path app_;
};

TEST_F(AppImageInstall, RawAppImageKeepsThePermissionBits) {
  // Each mode is set on the old file before installing, and the new file must carry exactly those
  // bits.
  for (unsigned mode : {0755u, 0750u, 0700u}) {
    SCOPED_TRACE(mode);
    fs::permissions(app_, static_cast<fs::perms>(mode));
    std::string program = test::appimage_bytes("new program " + std::to_string(mode));
    auto installed = install(program, app_);
    ASSERT_TRUE(installed) << installed.error().message;
    EXPECT_EQ(test::read_file(app_), program);
    EXPECT_EQ(mode_of(app_), mode);
    expect_no_leftovers();
  }
  EXPECT_TRUE(log_.contains(Level::Debug, "rewriting AppImage"));
}

TEST_F(AppImageInstall, TarGzTakesTheFirstRegularAppImageEntry) {
  // Only the release entry qualifies. README has no suffix, folder.AppImage is a directory,
  // ".AppImage" is a hidden name without an extension, and the lower-case suffix does not match.
  // second/Other.AppImage comes after the first match, so it is never used.
  std::string archive = test::make_tar_gz({
      {"README", "read me"},
      {"folder.AppImage", "", 0755, true},
      {".AppImage", "a hidden file without an extension"},
      {"Moravel.appimage", "wrong case"},
      {"release/Moravel-0.2.0.AppImage", test::appimage_bytes("new program from the archive"), 0755},
      {"second/Other.AppImage", "not this one", 0755},
  });
  auto installed = install(archive, app_);
  ASSERT_TRUE(installed) << installed.error().message;
  EXPECT_EQ(test::read_file(app_), test::appimage_bytes("new program from the archive"));
  EXPECT_EQ(mode_of(app_), 0755u);
  expect_no_leftovers();
  EXPECT_TRUE(log_.contains(Level::Debug, "extracting AppImage"));
}

TEST_F(AppImageInstall, TarGzEntryBringsItsOwnModeBits) {
  // The entry's 0750 replaces the old file's 0755, whereas a raw AppImage keeps the old file's
  // bits.
  auto installed = install(test::make_tar_gz({{"Moravel.AppImage", test::appimage_bytes("x"), 0750}}), app_);
  ASSERT_TRUE(installed) << installed.error().message;
  EXPECT_EQ(mode_of(app_), 0750u);
}

TEST_F(AppImageInstall, ArchivesWithoutAnAppImagePutTheOldProgramBack) {
  // Starts like a gzip stream but is not one, and still gives the same not-found message as
  // archives without a matching entry.
  std::string garbage = "\x1f\x8b\x08 this is not really gzip";
  const std::pair<const char*, std::string> cases[] = {
      {"no AppImage entry", test::make_tar_gz({{"README", "read me"}, {"Moravel", "no extension"}})},
      {"only a directory", test::make_tar_gz({{"Moravel.AppImage", "", 0755, true}})},
      {"not an archive", garbage},
  };
  for (const auto& [name, archive] : cases) {
    SCOPED_TRACE(name);
    auto installed = install(archive, app_);
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().message, "binary for the current target not found in the archive");
    expect_unchanged();
  }
}

TEST_F(AppImageInstall, ArchiveThatBreaksWhileUnpackingPutsTheOldProgramBack) {
  // A fixed seed makes the 4 MiB (4 << 20) of noise the same on every run. Noise barely
  // compresses, so cutting the compressed archive in half ends it inside the entry's data.
  std::mt19937 generator(7);
  std::string big(4 << 20, '\0');
  for (auto& byte : big) byte = static_cast<char>(generator() & 0xff);
  std::string archive = test::make_tar_gz({{"Moravel.AppImage", big, 0755}});
  auto installed = install(archive.substr(0, archive.size() / 2), app_);
  ASSERT_FALSE(installed);
  // A failure while reading the entry must be reported as itself, not as a missing AppImage.
  EXPECT_NE(installed.error().message, "binary for the current target not found in the archive");
  expect_unchanged();
}

TEST_F(AppImageInstall, MissingExtractPathIsAnOsError) {
  // The extract path does not exist, so the error is the OS error for ENOENT, shown with its
  // number 2.
  auto installed = install("new", tree_ / "app" / "Missing.AppImage");
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error().message, "No such file or directory (os error 2)");
}

TEST_F(AppImageInstall, PackagesThatAreNotAppImagesChangeNothing) {
  const std::string not_an_appimage =
      "the update package is not an AppImage (an ELF file with the AppImage type-2 magic)";
  // Every case fails with the same message and leaves the old program, including a tar.gz whose
  // AppImage-named entry holds a shell script. The type-1 and "ELX" headers each differ from an
  // accepted header in one byte. "cut short" keeps 10 bytes, one fewer than the 11 that the magic
  // cases spell out.
  const std::pair<const char*, std::string> cases[] = {
      {"deb", "!<arch>\ndebian-binary   1700000000  0     0     100644  4         `\n2.0\n"},
      {"rpm", std::string("\xed\xab\xee\xdb") + std::string(120, '\0')},
      {"plain ELF", std::string("\x7f"
                                "ELF\x02\x01\x01\x00\x00\x00\x00\x00",
                                12) +
                        "program"},
      {"type-1 AppImage", std::string("\x7f"
                                      "ELF\x02\x01\x01\x00"
                                      "AI\x01",
                                      11) +
                              "program"},
      {"magic without ELF", std::string("\x7f"
                                        "ELX\x02\x01\x01\x00"
                                        "AI\x02",
                                        11) +
                                "program"},
      {"cut short", test::appimage_bytes("").substr(0, 10)},
      {"empty", ""},
      {"archive entry that is not an AppImage", test::make_tar_gz({{"Moravel.AppImage", "#!/bin/sh\n", 0755}})},
  };
  for (const auto& [name, package] : cases) {
    SCOPED_TRACE(name);
    auto installed = install(package, app_);
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().message, not_an_appimage);
    expect_unchanged();
  }
}

TEST_F(AppImageInstall, SystemTemporaryDirectoryIsNotNeeded) {
  // TMPDIR now names a missing directory. Installation must still succeed and leave nothing
  // behind, so staging cannot depend on TMPDIR.
  test::ScopedEnv missing("TMPDIR", (tree_ / "does-not-exist").string());
  auto installed = install(test::appimage_bytes("new"), app_);
  ASSERT_TRUE(installed) << installed.error().message;
  EXPECT_EQ(test::read_file(app_), test::appimage_bytes("new"));
  expect_no_leftovers();
}

// A crash at any moment of an installation (here SIGKILL of the installing process) leaves the
// path holding one of the two complete programs, byte for byte, with its permission bits. What
// a crash before the rename leaves is one temporary file beside the AppImage, which the next
// installation removes.
TEST_F(AppImageInstall, KilledAtAnyPointThePathHoldsTheOldOrTheNewProgram) {
  std::mt19937 generator(11);
  // The new program is 48 MiB, much larger than the 1 MiB old one, so that copying it takes long
  // enough for kills to land in the middle.
  std::string old_program = test::appimage_bytes(std::string(1 << 20, 'o'));
  std::string new_program = test::appimage_bytes("");
  new_program.resize(48 << 20);
  // From byte 16 on, every 4096th byte is random, so the pages of the new program differ and a
  // copy cut short anywhere cannot equal either program.
  for (std::size_t i = 16; i < new_program.size(); i += 4096) new_program[i] = static_cast<char>(generator() & 0xff);

  auto reset_old = [&] {
    test::write_file(app_, old_program);
    // 0750 differs from the fixture's 0755, so the mode check after each kill shows that whichever
    // program holds the path carries the old file's bits.
    fs::permissions(app_, static_cast<fs::perms>(0750));
  };
  auto start_install = [&] {
    pid_t child = fork();
    // _exit skips the test framework's exit handlers and the buffered output inherited from the
    // parent. The exit code tells whether the installation succeeded.
    if (child == 0) _exit(install(new_program, app_) ? 0 : 1);
    return child;
  };
  auto staged_files = [&] {
    // Everything beside the AppImage in its directory, that is, what a killed installation left
    // staged.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(tree_ / "app")) {
      if (entry.path() != app_) names.push_back(entry.path().filename().string());
    }
    return names;
  };

  // How long one installation takes here, to spread the kills over it.
  reset_old();
  auto started = std::chrono::steady_clock::now();
  pid_t timed = start_install();
  ASSERT_GT(timed, 0);
  int status = 0;
  // This first run is not killed; its length scales the kill delays below.
  ASSERT_EQ(waitpid(timed, &status, 0), timed);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  auto duration = std::chrono::steady_clock::now() - started;

  int saw_old = 0;
  int saw_new = 0;
  constexpr int runs = 24;
  // On a busy machine one installation can take much longer or shorter than the timed one: the
  // kills then all land on one side of the rename. Extra runs reach further each time until both
  // sides have been seen (a kill before any work is always "old", one long after always "new").
  constexpr int extra_runs = 16;
  for (int run = 0; run < runs + extra_runs; ++run) {
    SCOPED_TRACE(run);
    if (run >= runs && saw_old > 0 && saw_new > 0) break;
    // runs - 4 is 20, so a 200 ms installation is killed after 0, 10, 20 ... ms, reaching 200 ms
    // at run 20 and 230 ms at run 23. Extra runs that have not yet seen the new program wait 4, 8,
    // 16 ... times the duration, capped at 10 s. Extra runs that have seen the new program but not
    // the old one keep the zero delay and kill at once.
    auto delay = run < runs ? duration * run / (runs - 4) : decltype(duration){};  // the last few runs mostly finish
    if (run >= runs && saw_new == 0) {
      delay = std::min<decltype(duration)>(duration * (4 << (run - runs)), std::chrono::seconds(10));
    }
    reset_old();
    pid_t child = start_install();
    ASSERT_GT(child, 0);
    std::this_thread::sleep_for(delay);
    kill(child, SIGKILL);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    std::string held = test::read_file(app_);
    // Only the complete old or new bytes pass; any other content fails and reports its size.
    ASSERT_TRUE(held == old_program || held == new_program) << "the path holds " << held.size() << " other bytes";
    (held == old_program ? saw_old : saw_new) += 1;
    EXPECT_EQ(mode_of(app_), 0750u);
    auto staged = staged_files();
    ASSERT_LE(staged.size(), 1u);  // at most the one this crash left
    if (!staged.empty()) {
      // Staged copies are hidden files named after the AppImage and kept in its own directory.
      EXPECT_TRUE(staged[0].starts_with(".Moravel.AppImage.moravel-update-")) << staged[0];
    }
  }
  EXPECT_GT(saw_old, 0);
  EXPECT_GT(saw_new, 0);
  // The next installation clears what the crashes left.
  reset_old();
  // A successful installation over a tree littered by killed runs must also remove their staged
  // files.
  ASSERT_TRUE(install(new_program, app_));
  EXPECT_EQ(test::read_file(app_), new_program);
  expect_no_leftovers();
}

// The user cannot write the directory that holds the AppImage. CI runs as root, which may write
// anywhere, so the installation runs in a child process that has dropped to "nobody".
TEST_F(AppImageInstall, DirectoryTheUserCannotWriteChangesNothing) {
  // The tree root is made traversable for every user, so the unprivileged child can reach tmp,
  // cache and app.
  fs::permissions(tree_.path(), static_cast<fs::perms>(0755));
  // Sticky, world-writable temporary roots let the child create files there as any user, so only
  // the app directory refuses the write.
  fs::permissions(tree_ / "tmp", static_cast<fs::perms>(01777));
  fs::permissions(tree_ / "cache", static_cast<fs::perms>(01777));
  // The child reports its result through this pipe, because its own assertions would not reach the
  // parent's test report.
  int result_pipe[2];
  ASSERT_EQ(pipe(result_pipe), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(result_pipe[0]);
    std::string message;
    if (getuid() == 0) {
      // Supplementary groups are dropped first and the user id last, because once the user id is
      // dropped the process can no longer change its groups.
      if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) message = "cannot drop privileges";
    } else {
      // Without root, the directory is made read-only instead, which refuses this user as well.
      fs::permissions(tree_ / "app", static_cast<fs::perms>(0555));
    }
    if (message.empty()) {
      auto installed = install(test::appimage_bytes("new program"), app_);
      message = installed ? "installed" : installed.error().message;
    }
    (void)!write(result_pipe[1], message.data(), message.size());
    // The exit code is always 0, because the message sent through the pipe carries the result.
    _exit(0);
  }
  // The parent closes its own write end, so read returns 0 once the child exits and the loop ends.
  close(result_pipe[1]);
  std::string message;
  char buffer[256];
  for (ssize_t count; (count = read(result_pipe[0], buffer, sizeof buffer)) > 0;) {
    message.append(buffer, static_cast<std::size_t>(count));
  }
  close(result_pipe[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // The non-root child's chmod changed the directory on disk, not only inside the child, so write
  // access is put back here.
  fs::permissions(tree_ / "app", static_cast<fs::perms>(0755));
  // EACCES, shown with its number 13.
  EXPECT_EQ(message, "Permission denied (os error 13)");
  expect_unchanged();
}

}  // namespace
}  // namespace moravel::updater
