#pragma once
// The remote application pattern: a URL pattern built from a constructor string such as
// "https://write.example" and matched against the origins of calling pages.
//
// Only what such a string says here is supported: a scheme, a host and an optional port, with
// no pattern syntax and no path (calls are judged by origin, and an origin has no path).
// Components the string leaves out behave as the URL Pattern standard derives them: pathname,
// search, hash, username and password match anything, and a string with a host but no port
// matches the scheme's default port only.
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace moravel::page_bridge {

// The parts of a URL that a pattern compares, canonicalised: scheme and host in lower case, a
// port equal to the scheme's default written as empty.
struct UrlParts {
  std::string scheme;
  std::string host;
  std::string port;
  bool has_path = false;  // anything after the authority other than a lone "/"

  // Nothing for anything that is not "scheme://host[:port][/path][?query][#fragment]" with an
  // ASCII host and a port in range.
  static std::optional<UrlParts> parse(std::string_view text);

  // "scheme://host[:port]", as a page's location.origin spells it.
  [[nodiscard]] std::string origin() const;
};

class UrlPattern {
 public:
  static Result<UrlPattern> from_constructor_string(std::string_view text);

  // True when a document whose origin (or whole URL) is `url` falls under this pattern.
  [[nodiscard]] bool matches(std::string_view url) const;

  [[nodiscard]] const std::string& scheme() const noexcept { return scheme_; }
  [[nodiscard]] const std::string& host() const noexcept { return host_; }
  [[nodiscard]] const std::string& port() const noexcept { return port_; }

 private:
  std::string scheme_;
  std::string host_;
  std::string port_;
};

}  // namespace moravel::page_bridge
