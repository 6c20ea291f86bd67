#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/file_drop.hpp"

namespace {

using Paths = std::vector<std::string>;

struct Case {
  const char* name;
  std::string list;
  Paths paths;
};

void expect_paths(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(moravel::platform::file_paths_from_uri_list(c.list), c.paths);
  }
}

TEST(FileDrop, LocalPathsFromAUriList) {
  expect_paths({
      {"one file, CRLF", "file:///home/ana/notes.txt\r\n", {"/home/ana/notes.txt"}},
      {"percent-decoded", "file:///home/ana/My%20Notes%20100%25.md\r\n", {"/home/ana/My Notes 100%.md"}},
      {"UTF-8 name", "file:///tmp/caf%C3%A9.txt", {"/tmp/caf\xC3\xA9.txt"}},
      {"several, LF only", "file:///a\nfile:///b/c\n", {"/a", "/b/c"}},
      {"localhost is local", "file://localhost/etc/hosts\r\n", {"/etc/hosts"}},
      {"scheme in capitals", "FILE:///etc/hosts\r\n", {"/etc/hosts"}},
      {"comments and blank lines", "# from the file manager\r\n\r\nfile:///x\r\n", {"/x"}},
      {"a link is not a path", "https://write.moravel.app/drafts/7\r\n", {}},
      {"mixed list keeps only the files", "https://example.org/\r\nfile:///y\r\nmailto:a@b\r\n", {"/y"}},
      {"broken escape is dropped", "file:///bad%zz\r\nfile:///good\r\n", {"/good"}},
      {"relative text is no URI", "notes.txt\r\n", {}},
      {"empty", "", {}},
  });
}

// The web view reads a dropped uri-list its own way: it splits the list at line feeds, strips
// white space from both ends of each line and makes a local file name of every line that GLib
// takes for a file URI, whatever host it names. A line the web view makes a file of must be one
// here too, or the drop would carry that file to the page.
TEST(FileDrop, ALineIsAFileExactlyWhenTheWebViewMakesOneOfIt) {
  expect_paths({
      // Any host GLib accepts names a local file for the web view.
      {"another host", "file://otherhost/home/ana/notes.txt\r\n", {"/home/ana/notes.txt"}},
      {"a host with dots", "file://files.example.org/etc/hosts", {"/etc/hosts"}},
      {"another host after a link", "https://example.org/\r\nfile://server/share/doc.txt\r\n", {"/share/doc.txt"}},
      // Hosts GLib refuses are no file for either.
      {"an address as host", "file://127.0.0.1/etc/hosts\r\n", {}},
      {"a host with a port", "file://server:80/etc/hosts\r\n", {}},
      // Vertical tab, form feed and the Unicode spaces of the white-space class are stripped.
      {"vertical tab before", "\vfile:///etc/hosts\r\n", {"/etc/hosts"}},
      {"form feed after", "file:///etc/hosts\f\r\n", {"/etc/hosts"}},
      {"spaces and tabs around", " \t file:///etc/hosts \t\r\n", {"/etc/hosts"}},
      {"ideographic space", "\u3000file:///etc/hosts\r\n", {"/etc/hosts"}},
      {"ogham space mark", "\u1680file:///etc/hosts\r\n", {"/etc/hosts"}},
      {"en quad and hair space", "\u2000\u200Afile:///etc/hosts\u2003\r\n", {"/etc/hosts"}},
      {"line separator", "\u2028file://otherhost/etc/hosts\r\n", {"/etc/hosts"}},
      {"medium mathematical space", "\u205Ffile:///etc/hosts\r\n", {"/etc/hosts"}},
      // Other spaces and controls stay, and then the line is no file URI for either.
      {"no-break space", "\u00A0file:///etc/hosts\r\n", {}},
      {"narrow no-break space", "\u202Ffile:///etc/hosts\r\n", {}},
      {"paragraph separator", "\u2029file:///etc/hosts\r\n", {}},
      {"next line", "\u0085file:///etc/hosts\r\n", {}},
      {"zero width space", "\u200Bfile:///etc/hosts\r\n", {}},
      {"byte order mark", "\uFEFFfile:///etc/hosts\r\n", {}},
      {"a control character",
       "\x1F"
       "file:///etc/hosts\r\n",
       {}},
      // Only a line feed ends a line; a lone carriage return is part of it.
      {"lone carriage return", "https://example.org/\rfile:///etc/hosts\r\n", {}},
      // GLib refuses a fragment in a file URI.
      {"fragment", "file:///etc/hosts#x\r\n", {}},
  });
}

}  // namespace
