#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "download/user_dirs.hpp"

namespace fs = std::filesystem;
using moravel::download::download_folder;
using moravel::download::parse_download_dir;

namespace {

struct UserDirsCase {
  const char* name;
  std::string text;
  std::optional<fs::path> expected;
};

TEST(UserDirs, ParsesTheDownloadEntry) {
  const std::optional<fs::path> home = fs::path("/home/ann");
  const UserDirsCase cases[] = {
      {"home-relative", "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", fs::path("/home/ann/Downloads")},
      {"absolute", "XDG_DOWNLOAD_DIR=\"/srv/incoming\"", fs::path("/srv/incoming")},
      {"the home folder itself", "XDG_DOWNLOAD_DIR=\"$HOME/\"\n", fs::path("/home/ann")},
      {"bare $HOME", "XDG_DOWNLOAD_DIR=\"$HOME\"\n", fs::path("/home/ann")},
      {"trailing slash dropped", "XDG_DOWNLOAD_DIR=\"/srv/incoming/\"\n", fs::path("/srv/incoming")},
      {"spaces and escapes in the value", "XDG_DOWNLOAD_DIR=\"$HOME/My \\\"Files\\\" \\\\ here\"\n",
       fs::path("/home/ann/My \"Files\" \\ here")},
      {"blanks around the key and =", "  \tXDG_DOWNLOAD_DIR \t=  \"$HOME/D\"\n", fs::path("/home/ann/D")},
      {"among the other entries and comments",
       "# This file is written by xdg-user-dirs-update\n"
       "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
       "XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n"
       "XDG_MUSIC_DIR=\"$HOME/Music\"\n",
       fs::path("/home/ann/Téléchargements")},
      {"the last entry wins", "XDG_DOWNLOAD_DIR=\"$HOME/a\"\nXDG_DOWNLOAD_DIR=\"$HOME/b\"\n", fs::path("/home/ann/b")},
      {"an unusable later entry leaves the earlier one", "XDG_DOWNLOAD_DIR=\"$HOME/a\"\nXDG_DOWNLOAD_DIR=b\n",
       fs::path("/home/ann/a")},
      {"commented out", "# XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", std::nullopt},
      {"unquoted", "XDG_DOWNLOAD_DIR=$HOME/Downloads\n", std::nullopt},
      {"unterminated quote", "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\n", std::nullopt},
      {"relative without $HOME", "XDG_DOWNLOAD_DIR=\"Downloads\"\n", std::nullopt},
      {"$HOME glued to a name", "XDG_DOWNLOAD_DIR=\"$HOMEDIR/x\"\n", std::nullopt},
      {"another key with the same start", "XDG_DOWNLOAD_DIRS=\"/srv/x\"\n", std::nullopt},
      {"another entry only", "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n", std::nullopt},
      {"empty file", "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_download_dir(c.text, home), c.expected);
  }
}

TEST(UserDirs, HomeRelativeEntryNeedsAHome) {
  EXPECT_EQ(parse_download_dir("XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", std::nullopt), std::nullopt);
  EXPECT_EQ(parse_download_dir("XDG_DOWNLOAD_DIR=\"/abs\"\n", std::nullopt), fs::path("/abs"));
}

// The folder comes from the file under XDG_CONFIG_HOME, or the working directory without one.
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

TEST_F(DownloadFolderTest, ReadsTheUserDirsFile) {
  write_user_dirs("XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n");
  EXPECT_EQ(download_folder(), dir_ / "home" / "Fetched");
}

TEST_F(DownloadFolderTest, FallsBackToTheWorkingDirectory) {
  EXPECT_EQ(download_folder(), dir_ / "work");  // no file at all
  write_user_dirs("XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n");
  EXPECT_EQ(download_folder(), dir_ / "work");  // a file without the entry
}

}  // namespace
