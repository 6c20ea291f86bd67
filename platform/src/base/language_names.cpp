/*
 * Copies GLib's null-terminated list of language names, in its order, into a vector of strings.
 */
#include "platform/language_names.hpp"

#include <glib.h>

namespace moravel::platform {

std::vector<std::string> language_names() {
  std::vector<std::string> names;
  for (const gchar* const* name = g_get_language_names(); *name != nullptr; ++name) names.emplace_back(*name);
  return names;
}

}  // namespace moravel::platform
