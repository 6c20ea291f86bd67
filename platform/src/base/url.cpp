#include "platform/url.hpp"

#include <glib.h>

#include <algorithm>
#include <cctype>

#include "platform/gobject_ptr.hpp"

namespace moravel::platform {
namespace {

std::optional<std::string> optional_text(const char* value) {
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace

std::optional<Url> Url::parse(std::string_view text) {
  const std::string owned(text);
  // Relaxed, as the web view is: a stray "%" ("?q=50%") is kept as written instead of failing
  // the whole URL. The web view's own URL text is what arrives here, and what it accepted is
  // not refused again.
  GHandle<GUri, g_uri_unref> uri(
      g_uri_parse(owned.c_str(), static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_PARSE_RELAXED), nullptr));
  if (!uri) return std::nullopt;
  Url url;
  url.text = owned;
  url.scheme = g_uri_get_scheme(uri.get());
  std::transform(url.scheme.begin(), url.scheme.end(), url.scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  url.host = optional_text(g_uri_get_host(uri.get()));
  url.port = g_uri_get_port(uri.get());
  url.path = g_uri_get_path(uri.get());
  url.query = optional_text(g_uri_get_query(uri.get()));
  url.fragment = optional_text(g_uri_get_fragment(uri.get()));
  return url;
}

}  // namespace moravel::platform
