// AppImage installation against temporary extract paths.
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "archive_support.hpp"
#include "test_support.hpp"
#include "updater/install.hpp"

namespace moravel::updater {
namespace {

namespace fs = std::filesystem;
using log::Level;

mode_t mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

Result<void> install(const std::string& package, const fs::path& extract_path) {
  return install_appimage(reinterpret_cast<const std::uint8_t*>(package.data()), package.size(), extract_path);
}

class AppImageInstall : public ::testing::Test {
 protected:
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
  void expect_no_leftovers() const {
    EXPECT_TRUE(fs::is_empty(tree_ / "tmp"));
    EXPECT_TRUE(fs::is_empty(tree_ / "cache"));
    for (const auto& entry : fs::directory_iterator(tree_ / "app")) EXPECT_EQ(entry.path(), app_);
  }

  test::TempTree tree_;
  test::ScopedEnv tmpdir_{"TMPDIR", (tree_ / "tmp").string()};
  test::ScopedEnv cache_{"XDG_CACHE_HOME", (tree_ / "cache").string()};
  test::LogRecorder log_;
  fs::path app_;
};

TEST_F(AppImageInstall, RawAppImageKeepsThePermissionBits) {
  for (unsigned mode : {0755u, 0750u, 0700u}) {
    SCOPED_TRACE(mode);
    fs::permissions(app_, static_cast<fs::perms>(mode));
    auto installed = install("new program " + std::to_string(mode), app_);
    ASSERT_TRUE(installed) << installed.error().message;
    EXPECT_EQ(test::read_file(app_), "new program " + std::to_string(mode));
    EXPECT_EQ(mode_of(app_), mode);
    expect_no_leftovers();
  }
  EXPECT_TRUE(log_.contains(Level::Debug, "rewriting AppImage"));
}

TEST_F(AppImageInstall, TarGzTakesTheFirstRegularAppImageEntry) {
  std::string archive = test::make_tar_gz({
      {"README", "read me"},
      {"folder.AppImage", "", 0755, true},
      {".AppImage", "a hidden file without an extension"},
      {"Moravel.appimage", "wrong case"},
      {"release/Moravel-0.2.0.AppImage", "new program from the archive", 0755},
      {"second/Other.AppImage", "not this one", 0755},
  });
  auto installed = install(archive, app_);
  ASSERT_TRUE(installed) << installed.error().message;
  EXPECT_EQ(test::read_file(app_), "new program from the archive");
  EXPECT_EQ(mode_of(app_), 0755u);
  expect_no_leftovers();
  EXPECT_TRUE(log_.contains(Level::Debug, "extracting AppImage"));
}

TEST_F(AppImageInstall, TarGzEntryBringsItsOwnModeBits) {
  auto installed = install(test::make_tar_gz({{"Moravel.AppImage", "x", 0750}}), app_);
  ASSERT_TRUE(installed) << installed.error().message;
  EXPECT_EQ(mode_of(app_), 0750u);
}

TEST_F(AppImageInstall, ArchivesWithoutAnAppImagePutTheOldProgramBack) {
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
  std::mt19937 generator(7);
  std::string big(4 << 20, '\0');
  for (auto& byte : big) byte = static_cast<char>(generator() & 0xff);
  std::string archive = test::make_tar_gz({{"Moravel.AppImage", big, 0755}});
  auto installed = install(archive.substr(0, archive.size() / 2), app_);
  ASSERT_FALSE(installed);
  EXPECT_NE(installed.error().message, "binary for the current target not found in the archive");
  expect_unchanged();
}

TEST_F(AppImageInstall, MissingExtractPathIsAnOsError) {
  auto installed = install("new", tree_ / "app" / "Missing.AppImage");
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error().message, "No such file or directory (os error 2)");
}

TEST_F(AppImageInstall, UnusableSystemTemporaryDirectoryFailsWithItsError) {
  test::ScopedEnv missing("TMPDIR", (tree_ / "does-not-exist").string());
  auto installed = install("new", app_);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error().message, "No such file or directory (os error 2)");
  expect_unchanged();
}

TEST_F(AppImageInstall, TemporaryDirectoriesOnAnotherFileSystemAreSkipped) {
  struct stat shm {};
  struct stat tree {};
  ASSERT_EQ(stat(tree_.path().c_str(), &tree), 0);
  if (stat("/dev/shm", &shm) != 0 || shm.st_dev == tree.st_dev || access("/dev/shm", W_OK) != 0) {
    GTEST_SKIP() << "needs a writable /dev/shm on another file system than /tmp";
  }
  char pattern[] = "/dev/shm/moravel-updater-test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  fs::path other = pattern;
  fs::create_directories(other / "cache");
  {
    test::ScopedEnv tmpdir("TMPDIR", other.string());
    test::ScopedEnv cache("XDG_CACHE_HOME", (other / "cache").string());
    // Had the saved copy gone to /dev/shm, the rename would fail with EXDEV.
    auto installed = install("new program", app_);
    EXPECT_TRUE(installed) << installed.error().message;
    EXPECT_EQ(test::read_file(app_), "new program");
    EXPECT_EQ(mode_of(app_), 0755u);
    EXPECT_EQ(std::distance(fs::directory_iterator(other), fs::directory_iterator()), 1);  // only "cache"
    EXPECT_TRUE(fs::is_empty(other / "cache"));
  }
  fs::remove_all(other);
  expect_no_leftovers();
}

// The user cannot write the directory that holds the AppImage. CI runs as root, which may write
// anywhere, so the installation runs in a child process that has dropped to "nobody".
TEST_F(AppImageInstall, DirectoryTheUserCannotWriteChangesNothing) {
  fs::permissions(tree_.path(), static_cast<fs::perms>(0755));
  fs::permissions(tree_ / "tmp", static_cast<fs::perms>(01777));
  fs::permissions(tree_ / "cache", static_cast<fs::perms>(01777));
  int result_pipe[2];
  ASSERT_EQ(pipe(result_pipe), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(result_pipe[0]);
    std::string message;
    if (getuid() == 0) {
      if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) message = "cannot drop privileges";
    } else {
      fs::permissions(tree_ / "app", static_cast<fs::perms>(0555));
    }
    if (message.empty()) {
      auto installed = install("new program", app_);
      message = installed ? "installed" : installed.error().message;
    }
    (void)!write(result_pipe[1], message.data(), message.size());
    _exit(0);
  }
  close(result_pipe[1]);
  std::string message;
  char buffer[256];
  for (ssize_t count; (count = read(result_pipe[0], buffer, sizeof buffer)) > 0;) {
    message.append(buffer, static_cast<std::size_t>(count));
  }
  close(result_pipe[0]);
  int status = 0;
  waitpid(child, &status, 0);
  fs::permissions(tree_ / "app", static_cast<fs::perms>(0755));
  EXPECT_EQ(message, "Permission denied (os error 13)");
  expect_unchanged();
}

}  // namespace
}  // namespace moravel::updater
