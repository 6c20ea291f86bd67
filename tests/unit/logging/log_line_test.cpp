/*
 * Covers line formatting, logger installation and the log path. format_line renders a record as
 * bracketed UTC date, time, level and target, then the message and a newline. Logger::install
 * creates missing parent directories, drops records below INFO and fails when a path component is
 * a plain file. log_file_path uses XDG_DATA_HOME only when it is absolute and otherwise falls back
 * to HOME/.local/share.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "logging/log.hpp"
#include "logging/log_line.hpp"
#include "logging/logger.hpp"

namespace fs = std::filesystem;
using namespace moravel::log;

namespace {

TEST(LogLine, UsesUtcWhateverTheLocalZone) {
  setenv("TZ", "Pacific/Kiritimati", 1);  // UTC+14: local midnight is a different day in UTC
  tzset();
  // target::update is written out as moravel_lib::update in the line.
  Record record{Level::Info, target::update, "installing update 0.2.0", std::source_location::current()};
  // 2026-03-14 09:05:07 UTC
  EXPECT_EQ(format_line(record, 1773479107),
            "[2026-03-14][09:05:07][INFO][moravel_lib::update] installing update 0.2.0\n");
  record.level = Level::Warn;
  record.message = "two\nlines";
  // A newline inside the message is kept as it is, and time 0 renders as the epoch.
  EXPECT_EQ(format_line(record, 0), "[1970-01-01][00:00:00][WARN][moravel_lib::update] two\nlines\n");
  // TZ is restored so that later tests run in the default zone.
  unsetenv("TZ");
  tzset();
}

class LoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/moravel-logger-XXXXXX";
    dir_ = mkdtemp(pattern);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(LoggerTest, FiltersBelowInfoAndCreatesTheDirectory) {
  const fs::path file = dir_ / "missing" / "parents" / "Moravel.log";
  auto logger = Logger::install(file);
  ASSERT_TRUE(logger) << logger.error().message;
  int formatted = 0;
  auto counted = [&formatted] { return ++formatted; };
  debug(target::lib, "debug {}", counted());
  trace(target::flush, "trace {}", 2);
  info(target::flush, "{}: the page flushed its drafts", "Quit");
  error(target::download, "a download failed");
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  const std::string content = text.str();
  // Neither the debug nor the trace record reaches the file, since both are below INFO.
  EXPECT_EQ(content.find("debug"), std::string::npos);
  EXPECT_EQ(content.find("trace"), std::string::npos);
  // The format arguments are substituted before the line is written.
  EXPECT_NE(content.find("][INFO][moravel_lib::flush] Quit: the page flushed its drafts\n"), std::string::npos);
  EXPECT_NE(content.find("][ERROR][moravel_lib::download] a download failed\n"), std::string::npos);
}

TEST(LogPath, FollowsXdgDataHomeOnlyWhenAbsolute) {
  setenv("HOME", "/home/writer", 1);
  setenv("XDG_DATA_HOME", "/data", 1);
  // With an absolute XDG_DATA_HOME, the path is that directory, then the app id, then logs and the
  // file name.
  EXPECT_EQ(log_file_path("app.moravel.Moravel", "Moravel").value(),
            fs::path("/data/app.moravel.Moravel/logs/Moravel.log"));
  setenv("XDG_DATA_HOME", "relative/data", 1);
  // A relative value is ignored, and the path falls back to HOME/.local/share.
  EXPECT_EQ(log_file_path("app.moravel.Moravel", "Moravel").value(),
            fs::path("/home/writer/.local/share/app.moravel.Moravel/logs/Moravel.log"));
  unsetenv("XDG_DATA_HOME");
}

TEST_F(LoggerTest, UnusableDirectoryFailsInstallation) {
  // A plain file named blocker makes creating blocker/logs fail.
  std::ofstream(dir_ / "blocker") << "a file where a directory should be";
  auto logger = Logger::install(dir_ / "blocker" / "logs" / "Moravel.log");
  ASSERT_FALSE(logger);
  EXPECT_NE(logger.error().message.find("could not create the log directory"), std::string::npos);
}

}  // namespace
