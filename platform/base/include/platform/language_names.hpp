#pragma once
// The user's languages as the locale environment names them.
#include <string>
#include <vector>

namespace moravel::platform {

// The languages for translated messages, most wanted first, as GLib reads LANGUAGE, LC_ALL,
// LC_MESSAGES and LANG: the first of these that is set and not empty, split at ':' and with
// locale aliases resolved, each name followed by its variants ("de_AT.UTF-8" gives
// "de_AT.UTF-8", "de_AT", "de.UTF-8", "de"), and "C" last. Read afresh when the variables change.
std::vector<std::string> language_names();

}  // namespace moravel::platform
