#pragma once
// Files dropped on the web view. The drop never reaches the page; it becomes this event, which
// only the shell could listen to.
#include <string>
#include <string_view>
#include <vector>

namespace moravel::platform {

struct FileDrop {
  std::vector<std::string> paths;  // local paths, "file://" removed and percent-decoded
  int x = 0;                       // drop position in the web view, in logical pixels
  int y = 0;
};

// The local paths named by a text/uri-list, read as the web view reads one: lines end at a line
// feed, white space (the web view's kind, see file_drop.cpp) is stripped from both ends, lines
// starting with '#' are comments, and every file URI that GLib reads is a path, whatever host it
// names ("file://server/x" is the local /x to the web view). Anything else in the list (links,
// text that is no URI) is left out.
std::vector<std::string> file_paths_from_uri_list(std::string_view uri_list);

}  // namespace moravel::platform
