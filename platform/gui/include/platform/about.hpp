#pragma once
// The About box: a modal, fixed-size dialog with the program's name, version, copyright line
// and website link. GUI thread only.
#include <string>

namespace moravel::platform {

class WebViewWindow;

struct AboutMetadata {
  std::string name;
  std::string version;    // semantic-version text
  std::string copyright;  // one line naming the maker
  std::string website;    // shown as its own link text
};

// Shows the box above `parent` (none: above no window) and returns at once; the box stays until
// the user closes it.
void show_about_dialog(const AboutMetadata& metadata, WebViewWindow* parent);

}  // namespace moravel::platform
