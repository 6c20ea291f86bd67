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

// The local paths named by a text/uri-list: one URI a line, CRLF or LF, lines starting with
// '#' are comments. Only file URIs without a host (or with "localhost") are paths; anything
// else in the list (links, other hosts, text that is no URI) is left out.
std::vector<std::string> file_paths_from_uri_list(std::string_view uri_list);

}  // namespace moravel::platform
