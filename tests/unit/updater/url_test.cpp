/*
 * Checks the updater's URL helpers: parse_url turns text into a normal form or an error naming the
 * input, and url_scheme reads the scheme back from that form. percent_encode_version escapes a
 * version string, and render_endpoint fills the four placeholders. The last URL test chains them
 * by rendering a parsed template; the final test covers http_reason_phrase.
 */
#include <gtest/gtest.h>

#include "updater/http_status.hpp"
#include "updater/url.hpp"

namespace moravel::updater {
namespace {

// The normal form lowercases the scheme and gives an empty path a single slash. In the path it
// percent-encodes braces, quotes, angle brackets, the backtick and each UTF-8 byte; in the query
// braces stay while quotes, apostrophes and angle brackets are encoded, and the fragment keeps its
// braces.
TEST(Url, NormalFormEncodesBracesInThePathButNotInTheQuery) {
  struct Case {
    const char* text;
    const char* normal;
  };
  const Case cases[] = {
      {"https://example.com/desktop/latest.json", "https://example.com/desktop/latest.json"},
      {"HTTPS://example.com", "https://example.com/"},
      {"https://example.com/{{target}}/{{arch}}?v={{current_version}}",
       "https://example.com/%7B%7Btarget%7D%7D/%7B%7Barch%7D%7D?v={{current_version}}"},
      {"https://example.com/a\"b<c>d`e?q=\"'<>", "https://example.com/a%22b%3Cc%3Ed%60e?q=%22%27%3C%3E"},
      {"https://example.com/caf\xc3\xa9", "https://example.com/caf%C3%A9"},
      {"https://example.com/x#frag{}", "https://example.com/x#frag{}"},
      {"https://127.0.0.1:8444/p?a=1#f", "https://127.0.0.1:8444/p?a=1#f"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto url = parse_url(c.text);
    // ASSERT leaves this case on a failed parse and prints the parser's message, so the
    // dereference below only runs on a value.
    ASSERT_TRUE(url) << url.error().message;
    EXPECT_EQ(*url, c.normal);
  }
}

TEST(Url, RefusesWhatDoesNotParseWithTheParsersMessage) {
  for (const char* text : {"", "not a url", "/desktop/latest.json", "https://", "https://exa mple.com/"}) {
    SCOPED_TRACE(text);
    auto url = parse_url(text);
    ASSERT_FALSE(url);
    EXPECT_FALSE(url.error().message.empty());
    // For the empty input find matches at offset zero anyway, so the emptiness check above is what
    // covers that case.
    EXPECT_NE(url.error().message.find(text), std::string::npos);
  }
}

TEST(Url, SchemeOfTheNormalForm) {
  EXPECT_EQ(url_scheme("https://example.com/"), "https");
  EXPECT_EQ(url_scheme("http://example.com/"), "http");
}

// Bytes below 0x20, 0x7F, bytes from 0x80 up and '+' become %XX with upper-case hex; the strings
// are built with explicit lengths so the embedded NUL survives.
TEST(Url, PercentEncodesControlsHighBytesAndPlusInTheVersion) {
  struct Case {
    std::string raw;
    std::string encoded;
  };
  const Case cases[] = {
      {"1.0.0", "1.0.0"},
      {"1.0.0+build", "1.0.0%2Bbuild"},
      {"1.0.0-rc.1+a.b", "1.0.0-rc.1%2Ba.b"},
      {std::string("a\x01\x1f\x7f", 4), "a%01%1F%7F"},
      {std::string("\0", 1), "%00"},
      {"\xc3\xa9\xff", "%C3%A9%FF"},
      {"a b/c?d", "a b/c?d"},  // only the listed bytes are encoded
  };
  for (const auto& c : cases) EXPECT_EQ(percent_encode_version(c.raw), c.encoded);
}

// Each placeholder is replaced at every occurrence, both in its literal form and in its
// %7B%7B...%7D%7D form. The version is percent-encoded on the way, so 1.0.0+build appears as
// 1.0.0%2Bbuild, and an unrecognised placeholder is left untouched.
TEST(Url, EndpointTemplatesReplaceBothFormsEverywhere) {
  EndpointValues values{"1.0.0+build", "linux", "x86_64", "appimage"};
  struct Case {
    const char* endpoint;
    const char* rendered;
  };
  const Case cases[] = {
      {"https://r.example/%7B%7Btarget%7D%7D/%7B%7Barch%7D%7D/%7B%7Bcurrent_version%7D%7D",
       "https://r.example/linux/x86_64/1.0.0%2Bbuild"},
      {"https://r.example/u?t={{target}}&a={{arch}}&v={{current_version}}&b={{bundle_type}}",
       "https://r.example/u?t=linux&a=x86_64&v=1.0.0%2Bbuild&b=appimage"},
      {"https://r.example/%7B%7Bbundle_type%7D%7D/{{bundle_type}}/{{bundle_type}}",
       "https://r.example/appimage/appimage/appimage"},
      {"https://r.example/desktop/latest.json", "https://r.example/desktop/latest.json"},
      {"https://r.example/{{unknown}}", "https://r.example/{{unknown}}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.endpoint);
    EXPECT_EQ(render_endpoint(c.endpoint, values), c.rendered);
  }
  values.bundle_type = "unknown";
  EXPECT_EQ(render_endpoint("https://r.example/{{bundle_type}}", values), "https://r.example/unknown");
}

// Parsing encodes the path braces but not the query ones, so rendering must accept both forms for
// the parsed template to become the request URL.
TEST(Url, ParsedEndpointThenRenderedGivesTheRequestUrl) {
  auto parsed = parse_url("https://r.example/{{target}}-{{arch}}/latest.json?current={{current_version}}");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(render_endpoint(*parsed, {"0.1.0", "linux", "x86_64", "deb"}),
            "https://r.example/linux-x86_64/latest.json?current=0.1.0");
}

// Codes without a standard phrase, such as 299 and 799, give the fixed placeholder text.
TEST(HttpStatus, StandardReasonPhrasesOrUnknown) {
  EXPECT_EQ(http_reason_phrase(404), "Not Found");
  EXPECT_EQ(http_reason_phrase(200), "OK");
  EXPECT_EQ(http_reason_phrase(500), "Internal Server Error");
  EXPECT_EQ(http_reason_phrase(418), "I'm a teapot");
  EXPECT_EQ(http_reason_phrase(299), "<unknown status code>");
  EXPECT_EQ(http_reason_phrase(799), "<unknown status code>");
}

}  // namespace
}  // namespace moravel::updater
