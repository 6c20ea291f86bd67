#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "download/download_handler.hpp"
#include "logging/log.hpp"

namespace fs = std::filesystem;
using namespace moravel;
using namespace moravel::download;

namespace {

// Answers the save dialog from a script and counts the error dialogs.
class FakeUi final : public DownloadUi {
 public:
  std::optional<fs::path> answer;
  std::vector<platform::SaveDialogRequest> asked;
  int failures_shown = 0;
  std::vector<std::function<void()>> close_failure;  // closes each error dialog shown

  std::optional<fs::path> choose_save_path(const platform::SaveDialogRequest& request) override {
    asked.push_back(request);
    return answer;
  }
  void show_download_failed(std::function<void()> closed) override {
    ++failures_shown;
    close_failure.push_back(std::move(closed));
  }
};

class CollectingSink final : public log::Sink {
 public:
  void write(const log::Record& record) noexcept override {
    std::lock_guard lock(mutex_);
    lines.push_back(std::string(log::level_name(record.level)) + " " + std::string(record.target) + " " +
                    std::string(record.message));
  }
  std::vector<std::string> lines;

 private:
  std::mutex mutex_;
};

class DownloadHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/moravel-downloads-XXXXXX";
    dir_ = mkdtemp(pattern);
    log::install(&sink_, log::Level::Info);
  }
  void TearDown() override {
    log::install(nullptr, log::Level::Off);
    fs::remove_all(dir_);
  }

  static void write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Requests a download of `url` with the user choosing `chosen`; returns the handler's answer.
  // Each request is a new download, with an id of its own, kept in `last_`.
  bool request(const std::string& url, std::optional<fs::path> chosen, platform::DownloadRequested* seen = nullptr) {
    ui_.answer = std::move(chosen);
    last_ = ++downloads_;
    platform::DownloadRequested event{last_, url, dir_ / "proposed.bin"};
    const bool allowed = on_download_requested(registry_, ui_, event);
    if (seen != nullptr) *seen = event;
    return allowed;
  }
  void finish(DownloadId id, bool success) {
    on_download_finished(registry_, ui_, {id, "https://localhost:9443/any", std::nullopt, success});
  }

  fs::path dir_;
  CollectingSink sink_;
  FakeUi ui_;
  DownloadRegistry registry_;
  DownloadId downloads_ = 0;
  DownloadId last_ = 0;
};

const std::string failed_record = "ERROR moravel_lib::download a download failed";

TEST_F(DownloadHandlerTest, ADeclinedDownloadLeavesNothingAndSaysNothing) {
  // A cancelled dialog, and a path the shell cannot treat as text, both decline.
  const std::optional<fs::path> answers[] = {std::nullopt, dir_ / "caf\xE9.txt"};
  for (const auto& answer : answers) {
    SCOPED_TRACE(answer ? answer->string() : "cancelled");
    const std::string url = "https://localhost:9443/export?n=" + std::to_string(ui_.asked.size());
    platform::DownloadRequested seen;
    EXPECT_FALSE(request(url, answer, &seen));
    EXPECT_EQ(seen.destination, dir_ / "proposed.bin");
    finish(last_, false);  // the web view reports the cancel it was asked for
    EXPECT_TRUE(entries().empty());
    EXPECT_EQ(ui_.failures_shown, 0);
    EXPECT_TRUE(sink_.lines.empty());
    // The download left the declined set with its finished event: a later failure is reported.
    finish(last_, false);
    EXPECT_EQ(ui_.failures_shown, 1);
    EXPECT_EQ(sink_.lines, std::vector<std::string>{failed_record});
    ui_.close_failure.back()();  // the user closes the error dialog
    ui_.failures_shown = 0;
    sink_.lines.clear();
  }
}

TEST_F(DownloadHandlerTest, TheDialogOpensOnTheProposal) {
  write(dir_ / "proposed.bin", "already here");
  EXPECT_FALSE(request("https://localhost:9443/a", std::nullopt));
  ASSERT_EQ(ui_.asked.size(), 1u);
  EXPECT_EQ(ui_.asked[0].title, "Save File");
  EXPECT_TRUE(ui_.asked[0].confirm_overwrite);
  EXPECT_EQ(ui_.asked[0].folder, dir_);
  EXPECT_EQ(ui_.asked[0].name, "proposed.bin");
  EXPECT_EQ(ui_.asked[0].preselected, dir_ / "proposed.bin");
}

TEST_F(DownloadHandlerTest, ACompleteDownloadIsMovedOntoTheChosenName) {
  const struct {
    const char* name;
    std::optional<std::string> old_file;         // already at the chosen path
    std::optional<std::string> stale_temporary;  // left by an interrupted earlier run
  } cases[] = {
      {"new file", std::nullopt, std::nullopt},
      {"replaces the old file", "old contents", std::nullopt},
      {"removes a leftover temporary file first", std::nullopt, "stale partial"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string url = "https://localhost:9443/file/" + std::to_string(++n);
    const fs::path chosen = dir_ / "Chapter 3.pdf";
    const fs::path temporary = dir_ / ".Chapter 3.pdf.moravel-download";
    if (c.old_file) write(chosen, *c.old_file);
    if (c.stale_temporary) write(temporary, *c.stale_temporary);

    platform::DownloadRequested seen;
    ASSERT_TRUE(request(url, chosen, &seen));
    EXPECT_EQ(seen.destination, temporary);
    EXPECT_FALSE(fs::exists(temporary));  // deleted before the transfer

    const std::string bytes("%PDF\0\x01\xFFpayload", 14);
    write(temporary, bytes);  // what the web view writes
    on_download_finished(registry_, ui_, {last_, url, temporary, true});
    EXPECT_EQ(entries(), std::vector<std::string>{"Chapter 3.pdf"});
    EXPECT_EQ(read(chosen), bytes);
    EXPECT_EQ(ui_.failures_shown, 0);
    EXPECT_TRUE(sink_.lines.empty());
    fs::remove(chosen);
  }
}

TEST_F(DownloadHandlerTest, AFailedTransferIsCleanedUpAndReportedOnce) {
  const fs::path chosen = dir_ / "export.csv";
  write(chosen, "kept");  // the old file survives a failed replacement
  ASSERT_TRUE(request("https://localhost:9443/abort", chosen));
  write(dir_ / ".export.csv.moravel-download", "half of it");
  finish(last_, false);
  EXPECT_EQ(entries(), std::vector<std::string>{"export.csv"});
  EXPECT_EQ(read(chosen), "kept");
  EXPECT_EQ(ui_.failures_shown, 1);
  EXPECT_EQ(sink_.lines, std::vector<std::string>{failed_record});
}

TEST_F(DownloadHandlerTest, AFailedMoveIsLoggedTwiceAndCleanedUp) {
  // A non-empty folder under the chosen name makes rename(2) fail.
  const fs::path chosen = dir_ / "taken";
  fs::create_directories(chosen / "inside");
  ASSERT_TRUE(request("https://localhost:9443/move", chosen));
  write(dir_ / ".taken.moravel-download", "complete");
  finish(last_, true);
  EXPECT_FALSE(fs::exists(dir_ / ".taken.moravel-download"));
  EXPECT_TRUE(fs::is_directory(chosen / "inside"));
  EXPECT_EQ(ui_.failures_shown, 1);
  ASSERT_EQ(sink_.lines.size(), 2u);
  EXPECT_TRUE(sink_.lines[0].starts_with("ERROR moravel_lib::download could not move the download into place: "))
      << sink_.lines[0];
  EXPECT_GT(sink_.lines[0].size(),
            std::string("ERROR moravel_lib::download could not move the download into place: ").size());
  EXPECT_EQ(sink_.lines[1], failed_record);
}

TEST_F(DownloadHandlerTest, AFinishedEventWithoutARequestCountsAsItIs) {
  finish(4242, true);
  EXPECT_EQ(ui_.failures_shown, 0);
  EXPECT_TRUE(sink_.lines.empty());
  finish(4242, false);
  EXPECT_EQ(ui_.failures_shown, 1);
  EXPECT_EQ(sink_.lines, std::vector<std::string>{failed_record});
}

TEST_F(DownloadHandlerTest, TwoDownloadsOfOneUrlEachFinishIntoTheirOwnFile) {
  const std::string url = "https://localhost:9443/same";
  ASSERT_TRUE(request(url, dir_ / "first.txt"));
  const DownloadId first = last_;
  ASSERT_TRUE(request(url, dir_ / "second.txt"));
  const DownloadId second = last_;
  // The second transfer has only begun (WebKit creates its destination empty) when the first ends.
  write(dir_ / ".first.txt.moravel-download", "the first body");
  write(dir_ / ".second.txt.moravel-download", "");
  finish(first, true);
  EXPECT_EQ(entries(), (std::vector<std::string>{".second.txt.moravel-download", "first.txt"}));
  EXPECT_EQ(read(dir_ / "first.txt"), "the first body");
  write(dir_ / ".second.txt.moravel-download", "the second body");
  finish(second, true);
  EXPECT_EQ(entries(), (std::vector<std::string>{"first.txt", "second.txt"}));
  EXPECT_EQ(read(dir_ / "second.txt"), "the second body");
  // Each entry is gone: another finished event of either has nothing to move.
  finish(first, true);
  finish(second, true);
  EXPECT_EQ(entries(), (std::vector<std::string>{"first.txt", "second.txt"}));
  EXPECT_EQ(ui_.failures_shown, 0);
  EXPECT_TRUE(sink_.lines.empty());
}

TEST_F(DownloadHandlerTest, OneFailureDialogAtATimeTheOthersAreLogged) {
  // Downloads that fail before they are asked about (an unreachable server) and one whose
  // transfer fails after its dialog, all while the first error dialog is still open.
  finish(101, false);
  finish(102, false);
  ASSERT_TRUE(request("https://localhost:9443/half", dir_ / "half.bin"));
  write(dir_ / ".half.bin.moravel-download", "half");
  finish(last_, false);
  finish(103, false);
  EXPECT_EQ(ui_.failures_shown, 1);
  EXPECT_EQ(sink_.lines, std::vector<std::string>(4, failed_record));
  EXPECT_TRUE(entries().empty());

  // Once the user has closed it, the next failure has a dialog of its own again.
  ASSERT_EQ(ui_.close_failure.size(), 1u);
  ui_.close_failure[0]();
  finish(104, false);
  finish(105, false);
  EXPECT_EQ(ui_.failures_shown, 2);
  EXPECT_EQ(sink_.lines.size(), 6u);
}

TEST_F(DownloadHandlerTest, ASecondDownloadToAFileBeingWrittenFailsAndLeavesTheFirstAlone) {
  fs::create_directory_symlink(dir_, dir_ / "link");
  const struct {
    const char* name;
    fs::path first;   // chosen for the download under way
    fs::path second;  // chosen for the next one, naming a file the first writes or publishes
  } cases[] = {
      {"the same name", dir_ / "x.txt", dir_ / "x.txt"},
      {"through a linked folder", dir_ / "x.txt", dir_ / "link" / "x.txt"},
      {"with a dot folder", dir_ / "x.txt", dir_ / "." / "x.txt"},
      {"the first's temporary file", dir_ / "x.txt", dir_ / ".x.txt.moravel-download"},
      {"whose temporary file the first is named", dir_ / ".x.txt.moravel-download", dir_ / "x.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string url = "https://localhost:9443/same-file";
    ASSERT_TRUE(request(url, c.first));
    const DownloadId first = last_;
    const fs::path temporary = temporary_path_for(c.first);
    write(temporary, "the first, half-way");

    platform::DownloadRequested seen;
    EXPECT_FALSE(request(url, c.second, &seen));
    EXPECT_EQ(seen.destination, dir_ / "proposed.bin");  // the web view is pointed nowhere
    EXPECT_EQ(read(temporary), "the first, half-way");   // and nothing of the first was touched
    finish(last_, false);                                // the cancel the refusal asked for
    EXPECT_EQ(ui_.failures_shown, 1);
    ASSERT_EQ(sink_.lines.size(), 2u);
    EXPECT_EQ(sink_.lines[0],
              "ERROR moravel_lib::download could not save the download: another download is still being saved "
              "to the same file");
    EXPECT_EQ(sink_.lines[1], failed_record);

    write(temporary, "the first, complete");
    on_download_finished(registry_, ui_, {first, url, temporary, true});
    EXPECT_EQ(read(c.first), "the first, complete");
    std::vector<std::string> expected{c.first.filename().string(), "link"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries(), expected);

    // With the first in place the name is free again.
    ASSERT_TRUE(request(url, c.second, &seen));
    write(seen.destination, "the second");
    finish(last_, true);
    EXPECT_EQ(read(c.second), "the second");

    ui_.close_failure.back()();
    ui_.failures_shown = 0;
    sink_.lines.clear();
    for (const auto& name : entries()) {
      if (name != "link") fs::remove(dir_ / name);
    }
  }
}

TEST_F(DownloadHandlerTest, TheProposalSkipsNamesATransferUnderWayWillUse) {
  const auto propose = [this](std::string_view name) {
    return propose_destination(registry_, dir_, name, "https://x/");
  };
  EXPECT_EQ(propose("x.txt"), dir_ / "x.txt");
  ASSERT_TRUE(request("https://localhost:9443/x", dir_ / "x.txt"));
  const DownloadId first = last_;
  // Nothing is at x.txt yet, but a second download of it is offered the next free name.
  EXPECT_EQ(propose("x.txt"), dir_ / "x (1).txt");
  // Nor is the first's temporary file offered to anyone.
  EXPECT_EQ(propose(".x.txt.moravel-download"), dir_ / " (1).x.txt.moravel-download");
  EXPECT_EQ(propose("other.txt"), dir_ / "other.txt");
  write(dir_ / ".x.txt.moravel-download", "done");
  finish(first, true);
  EXPECT_EQ(propose("x.txt"), dir_ / "x (1).txt");  // now taken by the file itself
  fs::remove(dir_ / "x.txt");
  EXPECT_EQ(propose("x.txt"), dir_ / "x.txt");
}

TEST_F(DownloadHandlerTest, ARefusedDownloadIsLoggedOnceAndEndsSilently) {
  on_download_refused(registry_, {7, "https://localhost:9443/flood", 8});
  EXPECT_EQ(sink_.lines, std::vector<std::string>{
                             "WARN moravel_lib::download a download was refused: 8 downloads are already waiting "
                             "for the save dialog"});
  finish(7, false);  // the cancel that the refusal asked for
  EXPECT_EQ(ui_.failures_shown, 0);
  EXPECT_EQ(sink_.lines.size(), 1u);
  EXPECT_TRUE(entries().empty());
}

}  // namespace
