#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/file_drop.hpp"

namespace {

using Paths = std::vector<std::string>;

TEST(FileDrop, LocalPathsFromAUriList) {
  struct Case {
    const char* name;
    std::string list;
    Paths paths;
  } cases[] = {
      {"one file, CRLF", "file:///home/ana/notes.txt\r\n", {"/home/ana/notes.txt"}},
      {"percent-decoded", "file:///home/ana/My%20Notes%20100%25.md\r\n", {"/home/ana/My Notes 100%.md"}},
      {"UTF-8 name", "file:///tmp/caf%C3%A9.txt", {"/tmp/caf\xC3\xA9.txt"}},
      {"several, LF only", "file:///a\nfile:///b/c\n", {"/a", "/b/c"}},
      {"localhost is local", "file://localhost/etc/hosts\r\n", {"/etc/hosts"}},
      {"comments and blank lines", "# from the file manager\r\n\r\nfile:///x\r\n", {"/x"}},
      {"another host is not a local path", "file://server/share/doc.txt\r\n", {}},
      {"a link is not a path", "https://write.moravel.app/drafts/7\r\n", {}},
      {"mixed list keeps only the files", "https://example.org/\r\nfile:///y\r\nmailto:a@b\r\n", {"/y"}},
      {"broken escape is dropped", "file:///bad%zz\r\nfile:///good\r\n", {"/good"}},
      {"relative text is no URI", "notes.txt\r\n", {}},
      {"empty", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(moravel::platform::file_paths_from_uri_list(c.list), c.paths);
  }
}

}  // namespace
