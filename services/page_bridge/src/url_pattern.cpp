#include "page_bridge/url_pattern.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

namespace moravel::page_bridge {
namespace {

bool is_scheme_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// Characters a host may hold once a URL parser has serialised it; anything else (spaces,
// percent signs, non-ASCII) means the text is not an origin we compare.
bool is_host_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '[' || c == ']' || c == ':';
}

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
  return out;
}

// Gives the port a scheme implies, or an empty view for a scheme not in the table; an empty result
// never equals a non-empty canonical port, so such ports are always kept.
std::string_view default_port(std::string_view scheme) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> defaults{
      {{"http", "80"}, {"https", "443"}, {"ws", "80"}, {"wss", "443"}, {"ftp", "21"}}};
  for (const auto& [name, port] : defaults) {
    if (name == scheme) return port;
  }
  return {};
}

// Splits "host[:port]" (with "[v6]" hosts); false when the port is not a number in range.
bool split_host_port(std::string_view authority, std::string_view& host, std::string_view& port) {
  // For a bracketed IPv6 host the separator is looked for only right after "]", so the address's
  // own colons are not taken for it: "[::1]:8080" gives host "[::1]" and port "8080".
  std::size_t colon = std::string_view::npos;
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return false;
    if (close + 1 < authority.size()) {
      if (authority[close + 1] != ':') return false;
      colon = close + 1;
    }
  } else {
    colon = authority.find(':');
  }
  host = authority.substr(0, colon);
  port = colon == std::string_view::npos ? std::string_view() : authority.substr(colon + 1);
  if (colon != std::string_view::npos && port.empty()) return true;  // "host:" names no port
  if (port.empty()) return true;
  // The five-digit cap keeps from_chars within unsigned range before the 65535 check: "70000"
  // passes the digit test and fails the range test.
  if (port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  unsigned value = 0;
  std::from_chars(port.data(), port.data() + port.size(), value);
  return value <= 65535;
}

std::string canonical_port(std::string_view port, std::string_view scheme) {
  if (port.empty()) return {};
  unsigned value = 0;
  std::from_chars(port.data(), port.data() + port.size(), value);
  std::string text = std::to_string(value);  // "08443" and "8443" are the same port
  return text == default_port(scheme) ? std::string() : text;
}

}  // namespace

std::string UrlParts::origin() const {
  return port.empty() ? scheme + "://" + host : scheme + "://" + host + ":" + port;
}

std::optional<UrlParts> UrlParts::parse(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == 0 || colon == std::string_view::npos) return std::nullopt;
  const std::string_view scheme = text.substr(0, colon);
  if (!std::all_of(scheme.begin(), scheme.end(), is_scheme_char)) return std::nullopt;
  std::string_view rest = text.substr(colon + 1);
  if (rest.substr(0, 2) != "//") return std::nullopt;
  rest.remove_prefix(2);
  // The authority ends at the first "/", "?" or "#"; whatever follows only decides has_path.
  const std::size_t end = rest.find_first_of("/?#");
  const std::string_view authority = rest.substr(0, end);
  const std::string_view tail = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  // Credentials never appear in an origin; a URL that carries them is not compared.
  if (authority.find('@') != std::string_view::npos) return std::nullopt;
  std::string_view host;
  std::string_view port;
  if (!split_host_port(authority, host, port) || host.empty()) return std::nullopt;
  if (!std::all_of(host.begin(), host.end(), is_host_char)) return std::nullopt;
  UrlParts parts;
  parts.scheme = lower(scheme);
  parts.host = lower(host);
  parts.port = canonical_port(port, parts.scheme);
  parts.has_path = !tail.empty() && tail != "/";
  return parts;
}

Result<UrlPattern> UrlPattern::from_constructor_string(std::string_view text) {
  const auto parts = UrlParts::parse(text);
  if (!parts) return fail(fmt::format("'{}' is not a scheme and host", text));
  if (parts->has_path) return fail(fmt::format("'{}' has a path, query or fragment", text));
  UrlPattern pattern;
  pattern.scheme_ = parts->scheme;
  pattern.host_ = parts->host;
  pattern.port_ = parts->port;
  return pattern;
}

// The candidate may carry any path or query, since only the origin fields are compared; text that
// does not parse never matches.
bool UrlPattern::matches(std::string_view url) const {
  const auto parts = UrlParts::parse(url);
  return parts && parts->scheme == scheme_ && parts->host == host_ && parts->port == port_;
}

}  // namespace moravel::page_bridge
