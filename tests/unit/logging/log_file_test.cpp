/*
 * Checks the size-limited log file. LogFile::open appends to what an earlier run left unless that
 * is already at the 40000-byte limit, and an append that would carry the file past the limit first
 * empties it in place, with no numbered copy kept beside it. Each test works in a fresh directory
 * under /tmp, seeds the log with prefill and reads it back whole with content().
 */
#include "logging/log_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;
using moravel::log::LogFile;

namespace {

class LogFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array and not a
    // string literal.
    char pattern[] = "/tmp/moravel-logfile-XXXXXX";
    dir_ = mkdtemp(pattern);
    path_ = dir_ / "Moravel.log";
  }
  void TearDown() override { fs::remove_all(dir_); }

  void prefill(std::size_t bytes) { std::ofstream(path_) << std::string(bytes, 'x'); }
  std::string content() const {
    std::ifstream in(path_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path dir_;
  fs::path path_;
};

TEST_F(LogFileTest, AppendsToTheFileLeftByAnEarlierRun) {
  prefill(100);
  auto file = LogFile::open(path_);
  ASSERT_TRUE(file) << file.error().message;
  EXPECT_EQ((*file)->current_size(), 100u);
  ASSERT_TRUE((*file)->append("line\n"));
  EXPECT_EQ(content(), std::string(100, 'x') + "line\n");
}

TEST_F(LogFileTest, AFullFileIsEmptiedBeforeTheFirstRecord) {
  // 40000 shows that a file exactly at the limit already counts as full when opened.
  for (std::size_t start : {40000u, 45000u}) {
    SCOPED_TRACE(start);
    prefill(start);
    auto file = LogFile::open(path_);
    ASSERT_TRUE(file);
    EXPECT_EQ((*file)->current_size(), 0u);
    EXPECT_EQ(content(), "");
  }
}

// Worked numbers: 39980 + 20 = 40000 still fits, while 39981 + 20 = 40001 is one byte over. The
// check is therefore on the size after the record, and a rotation leaves only the new record.
TEST_F(LogFileTest, KeepOneRotationAtTheLimit) {
  struct Case {
    const char* name;
    std::size_t before;
    std::size_t record;
    bool rotates;
  } cases[] = {
      {"ten short, record of twenty", 39990, 20, true},
      {"record reaching exactly the limit", 39980, 20, false},
      {"record one past the limit", 39981, 20, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    prefill(c.before);
    auto file = LogFile::open(path_);
    ASSERT_TRUE(file);
    // The record is c.record bytes long, counting its closing newline.
    std::string record(c.record - 1, 'r');
    record += '\n';
    ASSERT_TRUE((*file)->append(record));
    EXPECT_EQ(content(), c.rotates ? record : std::string(c.before, 'x') + record);
    EXPECT_FALSE(fs::exists(dir_ / "Moravel.log.1"));
  }
}

TEST_F(LogFileTest, OversizedRecordIsWrittenWholeThenRotatedAway) {
  auto file = LogFile::open(path_);
  ASSERT_TRUE(file);
  std::string huge(50000, 'h');
  // 50000 bytes is over the limit, yet the record goes in whole; only the next append finds the
  // file over and empties it.
  ASSERT_TRUE((*file)->append(huge));
  EXPECT_EQ(content().size(), 50000u);
  ASSERT_TRUE((*file)->append("next\n"));
  EXPECT_EQ(content(), "next\n");
}

TEST_F(LogFileTest, FailedWriteKeepsTheTextForTheNextSuccessfulOne) {
  auto file = LogFile::open(path_);
  ASSERT_TRUE(file);
  ASSERT_TRUE((*file)->append(std::string(39990, 'a')));
  // The rotation this record needs cannot reopen the file while its directory is gone.
  fs::remove_all(dir_);
  // 39990 bytes plus this record passes the limit, so the append must rotate, and the reopen fails
  // because the directory is gone.
  auto failed = (*file)->append("first record that needs a rotation\n");
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().message.find("os error 2"), std::string::npos);
  fs::create_directory(dir_);
  ASSERT_TRUE((*file)->append("second\n"));
  // The refused record was kept and written ahead of "second" once the rotation worked, while the
  // 39990 'a's went with the rotation.
  EXPECT_EQ(content(), "first record that needs a rotation\nsecond\n");
}

}  // namespace
