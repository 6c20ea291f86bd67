#pragma once
// A URL's origin as the web view itself reads it. GLib's parse and the web view's own do not
// always agree on where a host ends (";" ends it for GLib's relaxed parse and "\" does for its
// strict one, while the web view reads "\" as "/" and keeps ";" in the host), and where a page
// loads is the web view's reading. No side effects; on the GUI thread, as it asks WebKit.
#include <optional>
#include <string>
#include <string_view>

namespace moravel::platform {

struct WebOrigin {
  std::string scheme;               // lower case
  std::optional<std::string> host;  // lower case, percent-decoded; none for about:, mailto:, ...
};

// Nothing when the web view would not take `uri` as a URL at all.
std::optional<WebOrigin> web_origin(std::string_view uri);

}  // namespace moravel::platform
