#pragma once
// Builds gzip-compressed tar archives in memory for the AppImage installation tests.
#include <string>
#include <vector>

namespace moravel::updater::test {

struct ArchiveEntry {
  std::string path;
  std::string content;
  unsigned mode = 0644;
  bool directory = false;
};

std::string make_tar_gz(const std::vector<ArchiveEntry>& entries);

}  // namespace moravel::updater::test
