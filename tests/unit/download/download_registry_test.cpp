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

TEST(DownloadRegistry, EachUrlHoldsOneEntryUntilTaken) {
  DownloadRegistry registry;
  EXPECT_FALSE(registry.take_declined("https://a/1"));
  registry.decline("https://a/1");
  registry.decline("https://a/1");
  EXPECT_TRUE(registry.take_declined("https://a/1"));
  EXPECT_FALSE(registry.take_declined("https://a/1"));

  EXPECT_EQ(registry.take_pending("https://a/2"), std::nullopt);
  registry.add_pending("https://a/2", {"/t/.x.moravel-download", "/t/x"});
  registry.add_pending("https://a/2", {"/u/.y.moravel-download", "/u/y"});  // replaces
  EXPECT_EQ(registry.take_pending("https://a/2"), (PendingDownload{"/u/.y.moravel-download", "/u/y"}));
  EXPECT_EQ(registry.take_pending("https://a/2"), std::nullopt);
  // The two collections are apart: a declined URL has no pending entry and the other way round.
  registry.decline("https://a/3");
  EXPECT_EQ(registry.take_pending("https://a/3"), std::nullopt);
  EXPECT_TRUE(registry.take_declined("https://a/3"));
}

TEST(DownloadRegistry, ManyThreadsLoseNoEntry) {
  DownloadRegistry registry;
  constexpr int threads = 4;
  constexpr int per_thread = 500;
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&registry, t] {
      for (int i = 0; i < per_thread; ++i) {
        const std::string url = "https://a/" + std::to_string(t) + "/" + std::to_string(i);
        registry.add_pending(url, {"/t", "/c"});
        registry.decline(url);
      }
    });
  }
  for (auto& worker : workers) worker.join();
  int found = 0;
  for (int t = 0; t < threads; ++t) {
    for (int i = 0; i < per_thread; ++i) {
      const std::string url = "https://a/" + std::to_string(t) + "/" + std::to_string(i);
      found += registry.take_pending(url).has_value() && registry.take_declined(url) ? 1 : 0;
    }
  }
  EXPECT_EQ(found, threads * per_thread);
}

}  // namespace
