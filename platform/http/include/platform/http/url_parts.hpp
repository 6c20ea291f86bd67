#pragma once
// An absolute URL as the HTTP client reads it (GLib's strict parser): the parts keep their
// percent-encoding as written, except the host, which is decoded. Unlike the lenient parse of
// platform/url.hpp, anything the client could not request is refused, with the reason.
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace moravel::platform::http {

struct UrlParts {
  std::string scheme;  // lower case
  std::optional<std::string> userinfo;
  std::optional<std::string> host;  // empty only for file URLs; none without an authority
  int port = -1;                    // -1 when the URL names none
  std::string path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;
};

// Fails with "<reason>: <text>": GLib's reason, "No host part in the URL" or "Bad hostname".
Result<UrlParts> parse_url_parts(std::string_view text);

// The URL written back from its parts; an IPv6 host in brackets.
std::string join_url_parts(const UrlParts& parts);

}  // namespace moravel::platform::http
