#include <gtest/gtest.h>

#include <glib.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/xdg_dirs.hpp"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace fs = std::filesystem;

namespace {

// GLib (2.74) does not free the folder of an entry that a later line of the same file names
// again; the leak checker is told to look away for such a file only.
std::optional<fs::path> read_past_glib_leak(bool names_it_twice) {
#if defined(__SANITIZE_ADDRESS__)
  if (names_it_twice) __lsan_disable();
  auto folder = moravel::platform::user_download_dir();
  if (names_it_twice) __lsan_enable();
  return folder;
#else
  (void)names_it_twice;
  return moravel::platform::user_download_dir();
#endif
}

// XDG_CONFIG_HOME and HOME point into a folder of the test's own, and are put back after.
class UserDownloadDir : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/moravel-user-dirs-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    remember("XDG_CONFIG_HOME", saved_config_);
    remember("HOME", saved_home_);
    g_setenv("XDG_CONFIG_HOME", dir_.c_str(), TRUE);
    g_setenv("HOME", "/home/ann", TRUE);
  }
  void TearDown() override {
    restore("XDG_CONFIG_HOME", saved_config_);
    restore("HOME", saved_home_);
    fs::remove_all(dir_);
  }
  void write_user_dirs(const std::string& text) const { std::ofstream(dir_ / "user-dirs.dirs") << text; }

 private:
  static void remember(const char* name, std::optional<std::string>& slot) {
    if (const char* value = g_getenv(name)) slot = value;
  }
  static void restore(const char* name, const std::optional<std::string>& slot) {
    if (slot) {
      g_setenv(name, slot->c_str(), TRUE);
    } else {
      g_unsetenv(name);
    }
  }

  fs::path dir_;
  std::optional<std::string> saved_config_;
  std::optional<std::string> saved_home_;
};

// Before each case a file naming a folder of its own ("/before/<case>") is read. That folder
// stays when the case names none: GLib keeps a folder once read, so a case cannot show "nothing"
// after another one; and a folder left over from the case before would show as a wrong answer.
TEST_F(UserDownloadDir, ReadsTheEntryOfTheFileEachTime) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<fs::path> expected;  // nothing: the case names no folder
    bool names_it_twice = false;
  };
  const Case cases[] = {
      {"home-relative", "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", fs::path("/home/ann/Downloads")},
      {"absolute", "XDG_DOWNLOAD_DIR=\"/srv/incoming\"", fs::path("/srv/incoming")},
      {"the home folder itself", "XDG_DOWNLOAD_DIR=\"$HOME/\"\n", fs::path("/home/ann")},
      {"bare $HOME", "XDG_DOWNLOAD_DIR=\"$HOME\"\n", fs::path("/home/ann")},
      {"trailing slash dropped", "XDG_DOWNLOAD_DIR=\"/srv/incoming/\"\n", fs::path("/srv/incoming")},
      {"spaces in the value", "XDG_DOWNLOAD_DIR=\"$HOME/My Files here\"\n", fs::path("/home/ann/My Files here")},
      // GLib undoes no escapes: the value is everything up to the line's last quote.
      {"backslashes kept as written", "XDG_DOWNLOAD_DIR=\"$HOME/My \\\"Files\\\" \\\\ here\"\n",
       fs::path("/home/ann/My \\\"Files\\\" \\\\ here")},
      {"blanks around the key and =", "  \tXDG_DOWNLOAD_DIR \t=  \"$HOME/D\"\n", fs::path("/home/ann/D")},
      {"among the other entries and comments",
       "# This file is written by xdg-user-dirs-update\n"
       "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
       "XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n"
       "XDG_MUSIC_DIR=\"$HOME/Music\"\n",
       fs::path("/home/ann/Téléchargements")},
      {"the last entry wins", "XDG_DOWNLOAD_DIR=\"$HOME/a\"\nXDG_DOWNLOAD_DIR=\"$HOME/b\"\n", fs::path("/home/ann/b"),
       true},
      {"an unusable later entry leaves the earlier one", "XDG_DOWNLOAD_DIR=\"$HOME/a\"\nXDG_DOWNLOAD_DIR=b\n",
       fs::path("/home/ann/a")},
      {"commented out", "# XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", std::nullopt},
      {"unquoted", "XDG_DOWNLOAD_DIR=$HOME/Downloads\n", std::nullopt},
      {"unterminated quote", "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\n", std::nullopt},
      {"relative without $HOME", "XDG_DOWNLOAD_DIR=\"Downloads\"\n", std::nullopt},
      // GLib takes "$HOME" as a prefix, whatever follows it.
      {"$HOME glued to a name", "XDG_DOWNLOAD_DIR=\"$HOMEDIR/x\"\n", fs::path("/home/ann/DIR/x")},
      {"another key with the same start", "XDG_DOWNLOAD_DIRS=\"/srv/x\"\n", std::nullopt},
      {"another entry only", "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n", std::nullopt},
      {"nothing more", "", std::nullopt},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path before = "/before/" + std::to_string(index++);
    write_user_dirs("XDG_DOWNLOAD_DIR=\"" + before.string() + "\"\n");
    ASSERT_EQ(moravel::platform::user_download_dir(), before);
    write_user_dirs(c.text);
    EXPECT_EQ(read_past_glib_leak(c.names_it_twice), c.expected.value_or(before));
  }
}

}  // namespace
