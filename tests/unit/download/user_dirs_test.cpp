#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "download/user_dirs.hpp"

namespace fs = std::filesystem;
using moravel::download::download_folder;

namespace {

// The folder comes from the file under XDG_CONFIG_HOME, or the working directory without one.
// (How the file is read is platform_base_tests' concern.)
class DownloadFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/moravel-user-dirs-XXXXXX";
    dir_ = mkdtemp(pattern);
    saved_cwd_ = fs::current_path();
    remember("XDG_CONFIG_HOME", saved_config_);
    remember("HOME", saved_home_);
    setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    setenv("HOME", (dir_ / "home").c_str(), 1);
    fs::create_directories(dir_ / "config");
    fs::create_directories(dir_ / "work");
    fs::current_path(dir_ / "work");
  }
  void TearDown() override {
    fs::current_path(saved_cwd_);
    restore("XDG_CONFIG_HOME", saved_config_);
    restore("HOME", saved_home_);
    fs::remove_all(dir_);
  }
  static void remember(const char* name, std::optional<std::string>& slot) {
    if (const char* value = getenv(name)) slot = value;
  }
  static void restore(const char* name, const std::optional<std::string>& slot) {
    if (slot) {
      setenv(name, slot->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  void write_user_dirs(const std::string& text) { std::ofstream(dir_ / "config" / "user-dirs.dirs") << text; }

  fs::path dir_;
  fs::path saved_cwd_;
  std::optional<std::string> saved_config_;
  std::optional<std::string> saved_home_;
};

// One test, in this order: GLib keeps a folder once read, even when the file later names none.
TEST_F(DownloadFolderTest, TheUserDirsEntryElseTheWorkingDirectory) {
  EXPECT_EQ(download_folder(), dir_ / "work");  // no file at all
  write_user_dirs("XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n");
  EXPECT_EQ(download_folder(), dir_ / "work");  // a file without the entry
  write_user_dirs("XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n");
  EXPECT_EQ(download_folder(), dir_ / "home" / "Fetched");  // read again at each call
}

}  // namespace
