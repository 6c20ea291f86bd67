#pragma once
// Spell checking for the pages of a window. GUI thread only.
#include <string>
#include <vector>

namespace moravel::platform {

class WebViewWindow;

// Turns spell checking on with these dictionaries, in order of preference; an empty list leaves
// it as it was. The dictionaries are loaded into this process at once, which takes a while.
void enable_spell_checking(WebViewWindow& window, const std::vector<std::string>& languages);

}  // namespace moravel::platform
