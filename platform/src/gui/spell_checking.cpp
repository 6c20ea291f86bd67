/*
 * Turns on WebKit spell checking for the window's web context with the given language codes; an
 * empty list changes nothing.
 */
#include "platform/spell_checking.hpp"

#include "web_view_window_native.hpp"

namespace moravel::platform {

void enable_spell_checking(WebViewWindow& window, const std::vector<std::string>& languages) {
  if (languages.empty()) return;
  std::vector<const gchar*> names;
  names.reserve(languages.size() + 1);
  for (const auto& language : languages) names.push_back(language.c_str());
  // The WebKit call takes a null-terminated array of names.
  names.push_back(nullptr);
  WebKitWebContext* context = window.native().context.get();
  webkit_web_context_set_spell_checking_enabled(context, TRUE);
  webkit_web_context_set_spell_checking_languages(context, names.data());
}

}  // namespace moravel::platform
