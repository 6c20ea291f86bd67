#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "download/download_registry.hpp"

namespace fs = std::filesystem;
using namespace moravel::download;

namespace {

TEST(DownloadRegistry, TemporaryPathIsAHiddenSibling) {
  const struct {
    fs::path chosen;
    fs::path temporary;
  } cases[] = {
      {"/home/ann/Documents/Chapter 3.pdf", "/home/ann/Documents/.Chapter 3.pdf.moravel-download"},
      {"/tmp/report.tar.gz", "/tmp/.report.tar.gz.moravel-download"},
      {"/tmp/.hidden", "/tmp/..hidden.moravel-download"},
      {"relative", ".relative.moravel-download"},
      {"/tmp/dir/", "/tmp/dir/..moravel-download"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chosen);
    EXPECT_EQ(temporary_path_for(c.chosen), c.temporary);
  }
}

TEST(DownloadRegistry, EachDownloadHoldsItsOwnEntryUntilTaken) {
  DownloadRegistry registry;
  EXPECT_FALSE(registry.take_declined(1));
  registry.decline(1);
  registry.decline(1);
  EXPECT_TRUE(registry.take_declined(1));
  EXPECT_FALSE(registry.take_declined(1));

  // Two downloads, of one URL as it may be: each keeps its own paths, whichever ends first.
  EXPECT_EQ(registry.take_pending(2), std::nullopt);
  ASSERT_TRUE(registry.add_pending(2, {"/t/.x.moravel-download", "/t/x"}));
  ASSERT_TRUE(registry.add_pending(3, {"/u/.y.moravel-download", "/u/y"}));
  EXPECT_EQ(registry.take_pending(3), (PendingDownload{"/u/.y.moravel-download", "/u/y"}));
  EXPECT_EQ(registry.take_pending(3), std::nullopt);
  EXPECT_EQ(registry.take_pending(2), (PendingDownload{"/t/.x.moravel-download", "/t/x"}));
  EXPECT_EQ(registry.take_pending(2), std::nullopt);
  // The two collections are apart: a declined download has no pending entry and the other way round.
  registry.decline(4);
  EXPECT_EQ(registry.take_pending(4), std::nullopt);
  EXPECT_TRUE(registry.take_declined(4));
}

TEST(DownloadRegistry, NoTwoTransfersShareAFile) {
  DownloadRegistry registry;
  ASSERT_TRUE(registry.add_pending(1, {"/t/.x.moravel-download", "/t/x"}));
  // Another download may not write or publish where the first does, in either role.
  EXPECT_FALSE(registry.add_pending(2, {"/t/.x.moravel-download", "/t/x"}));
  EXPECT_FALSE(registry.add_pending(3, {"/t/..x.moravel-download.moravel-download", "/t/.x.moravel-download"}));
  EXPECT_FALSE(registry.add_pending(4, {"/t/x", "/t/y"}));
  // A file of its own is fine, and the refused ones hold nothing.
  EXPECT_TRUE(registry.add_pending(5, {"/t/.y.moravel-download", "/t/y"}));
  EXPECT_EQ(registry.take_pending(2), std::nullopt);
  EXPECT_EQ(registry.take_pending(3), std::nullopt);
  EXPECT_EQ(registry.take_pending(4), std::nullopt);
  // Once the first has finished, its files are free for the next download.
  EXPECT_EQ(registry.take_pending(1), (PendingDownload{"/t/.x.moravel-download", "/t/x"}));
  EXPECT_TRUE(registry.add_pending(6, {"/t/.x.moravel-download", "/t/x"}));
}

TEST(DownloadRegistry, ManyThreadsLoseNoEntry) {
  DownloadRegistry registry;
  constexpr int threads = 4;
  constexpr int per_thread = 500;
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&registry, t] {
      for (int i = 0; i < per_thread; ++i) {
        const DownloadId id = static_cast<DownloadId>(t * per_thread + i + 1);
        const std::string name = std::to_string(id);
        EXPECT_TRUE(registry.add_pending(id, {"/t/." + name, "/t/" + name}));
        registry.decline(id);
      }
    });
  }
  for (auto& worker : workers) worker.join();
  int found = 0;
  for (int t = 0; t < threads; ++t) {
    for (int i = 0; i < per_thread; ++i) {
      const DownloadId id = static_cast<DownloadId>(t * per_thread + i + 1);
      found += registry.take_pending(id).has_value() && registry.take_declined(id) ? 1 : 0;
    }
  }
  EXPECT_EQ(found, threads * per_thread);
}

}  // namespace
