/*
 * Splits a URI into scheme and optional host through WebKit's security origin, giving nothing when
 * WebKit builds no origin or reports no scheme.
 */
#include "platform/web_origin.hpp"

#include <webkit2/webkit2.h>

#include <string>

#include "platform/unique.hpp"

namespace moravel::platform {

std::optional<WebOrigin> web_origin(std::string_view uri) {
  // A string_view need not end in a terminator, so the copy supplies one for c_str().
  const std::string owned(uri);
  Unique<WebKitSecurityOrigin, webkit_security_origin_unref> origin(webkit_security_origin_new_for_uri(owned.c_str()));
  if (!origin) return std::nullopt;
  const char* scheme = webkit_security_origin_get_protocol(origin.get());
  if (scheme == nullptr) return std::nullopt;
  const char* host = webkit_security_origin_get_host(origin.get());
  return WebOrigin{scheme, host != nullptr ? std::optional<std::string>(host) : std::nullopt};
}

}  // namespace moravel::platform
