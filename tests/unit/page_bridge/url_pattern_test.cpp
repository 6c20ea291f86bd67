/*
 * Checks UrlPattern and UrlParts. UrlPattern is built from a string of scheme and host with an
 * optional numeric port. UrlParts splits a URL into a lowercased scheme and host and a port with
 * the scheme's default removed. A pattern matches a URL only when these three parts agree, so
 * path, query and fragment are ignored. User info, a different port, a subdomain, a trailing dot,
 * an opaque "null" origin or a URL that does not parse fail the match.
 */
#include <gtest/gtest.h>

#include "page_bridge/url_pattern.hpp"

using moravel::page_bridge::UrlParts;
using moravel::page_bridge::UrlPattern;

namespace {

struct MatchCase {
  const char* pattern;
  const char* url;
  bool matches;
};

// "LOCALHOST:08443" matches because the host is lowercased and the port loses its leading zero.
// ":443" under https counts as no port, and so does a bare ":" with nothing after it. The port
// 99999 is above 65535 and cannot parse. Bracketed IPv6 hosts are compared as written, so "::2"
// does not match "::1".
constexpr MatchCase match_cases[] = {
    // The development app: an explicit port is part of the pattern.
    {"https://localhost:8443", "https://localhost:8443", true},
    {"https://localhost:8443", "https://localhost:8443/drafts/1?x=2#top", true},
    {"https://localhost:8443", "https://LOCALHOST:08443", true},
    {"https://localhost:8443", "https://localhost:8445", false},
    {"https://localhost:8443", "https://localhost", false},
    {"https://localhost:8443", "http://localhost:8443", false},
    {"https://localhost:8443", "https://sub.localhost:8443", false},
    {"https://localhost:8443", "https://localhost.:8443", false},
    {"https://localhost:8443", "wss://localhost:8443", false},
    // A default-port app URL matches the default port only, written or not.
    {"https://write.example", "https://write.example", true},
    {"https://write.example", "https://write.example:443", true},
    {"https://write.example", "https://write.example/any/path?q#f", true},
    {"https://write.example", "https://write.example:8443", false},
    {"https://write.example", "http://write.example", false},
    {"https://write.example", "https://a.write.example", false},
    {"https://write.example", "https://write.example.evil", false},
    {"https://write.example", "https://evilwrite.example", false},
    {"https://write.example", "https://user@write.example", false},
    // Opaque and malformed origins never match.
    {"https://write.example", "null", false},
    {"https://write.example", "", false},
    {"https://write.example", "https://", false},
    {"https://write.example", "https://write.example:99999", false},
    {"https://write.example", "https://write.example:", true},
    {"https://write.example", "write.example", false},
    {"https://[::1]:8443", "https://[::1]:8443", true},
    {"https://[::1]:8443", "https://[::2]:8443", false},
};

TEST(UrlPattern, MatchesOriginsOfTheAppOnly) {
  for (const MatchCase& item : match_cases) {
    SCOPED_TRACE(std::string(item.pattern) + " vs " + item.url);
    auto pattern = UrlPattern::from_constructor_string(item.pattern);
    // ASSERT_TRUE inside the loop ends the whole test at the first pattern that fails to parse,
    // and prints the parser's message.
    ASSERT_TRUE(pattern) << pattern.error().message;
    EXPECT_EQ(pattern->matches(item.url), item.matches);
  }
}

// Default ports are dropped per scheme: 443 for https and 80 for http give an empty port. 8080 is
// kept, and scheme and host are lowercased.
TEST(UrlPattern, DerivesSchemeHostAndPortFromTheConstructorString) {
  struct {
    const char* text;
    const char* scheme;
    const char* host;
    const char* port;
  } cases[] = {{"https://localhost:8443", "https", "localhost", "8443"},
               {"https://write.example", "https", "write.example", ""},
               {"https://write.example:443", "https", "write.example", ""},
               {"http://write.example:80", "http", "write.example", ""},
               {"HTTPS://Write.Example:8080", "https", "write.example", "8080"}};
  for (const auto& item : cases) {
    SCOPED_TRACE(item.text);
    auto pattern = UrlPattern::from_constructor_string(item.text);
    ASSERT_TRUE(pattern) << pattern.error().message;
    EXPECT_EQ(pattern->scheme(), item.scheme);
    EXPECT_EQ(pattern->host(), item.host);
    EXPECT_EQ(pattern->port(), item.port);
  }
}

// Each string is refused for one reason: it is empty, it has no scheme or no host, or it has a
// path, query or user info. A non-numeric port or a space in the host is refused too.
TEST(UrlPattern, RefusesWhatIsNotASchemeAndHost) {
  for (const char* text : {"", "localhost", "https://", "https://host/path", "https://host?q", "https://u@host",
                           "https://host:port", "://host", "https://ho st"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(UrlPattern::from_constructor_string(text));
  }
}

TEST(UrlParts, CanonicalisesSchemeHostAndPort) {
  // "0443" reads as 443, the https default, so the port is empty. A lone trailing "/" is not a
  // path. Under http, 443 is not the default, so origin() keeps it, and "/x" counts as a path.
  auto parts = UrlParts::parse("HTTPS://Write.Example:0443/");
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->scheme, "https");
  EXPECT_EQ(parts->host, "write.example");
  EXPECT_EQ(parts->port, "");
  EXPECT_FALSE(parts->has_path);
  EXPECT_EQ(parts->origin(), "https://write.example");
  auto other = UrlParts::parse("http://host:443/x");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->port, "443");
  EXPECT_TRUE(other->has_path);
  EXPECT_EQ(other->origin(), "http://host:443");
}

}  // namespace
