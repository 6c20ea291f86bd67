/*
 * Tests Version::parse, to_string and ordering: valid texts must round-trip unchanged, malformed
 * ones must fail with an exact message, and comparison must give a strict order in which only
 * identical texts compare equal.
 */
#include <gtest/gtest.h>

#include "updater/semver.hpp"

namespace moravel::updater {
namespace {

TEST(Version, ParsesAndWritesBackCanonicalText) {
  // The largest entry is 2^64 - 1, the top of a 64-bit unsigned number, and the refused list
  // checks that one more overflows; leading zeros stay allowed in build metadata such as "+001"
  // but not in numbers or pre-release identifiers.
  const char* valid[] = {"0.0.0",
                         "1.2.3",
                         "10.20.30",
                         "1.0.0-alpha",
                         "1.0.0-alpha.1",
                         "1.0.0-0.3.7",
                         "1.0.0-x.7.z.92",
                         "1.0.0-x-y-z.--",
                         "1.0.0+20130313144700",
                         "1.0.0-beta+exp.sha.5114f85",
                         "1.0.0+21AF26D3----117B344092BD",
                         "1.0.0+001",
                         "18446744073709551615.0.0"};
  for (const char* text : valid) {
    SCOPED_TRACE(text);
    auto version = Version::parse(text);
    ASSERT_TRUE(version) << version.error().message;
    EXPECT_EQ(version->to_string(), text);
  }
  auto parts = Version::parse("1.2.3-rc.1+build.5");
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->major, 1u);
  EXPECT_EQ(parts->minor, 2u);
  EXPECT_EQ(parts->patch, 3u);
  // The pre-release and build parts are split on '.' into identifier lists, without their '-' and
  // '+' signs.
  EXPECT_EQ(parts->pre_release, (std::vector<std::string>{"rc", "1"}));
  EXPECT_EQ(parts->build, (std::vector<std::string>{"build", "5"}));
}

TEST(Version, RefusesMalformedText) {
  struct Case {
    const char* text;
    const char* message;
  };
  // Each message names the part being parsed when the error hit; a byte outside ASCII is reported
  // by its hex value rather than as a character.
  const Case cases[] = {
      {"", "empty string, expected a semantic version"},
      {"1", "unexpected end of input while parsing minor version number"},
      {"1.2", "unexpected end of input while parsing patch version number"},
      {"1.2.", "unexpected end of input while parsing patch version number"},
      {"v1.2.3", "unexpected character 'v' while parsing major version number"},
      {"01.2.3", "invalid leading zero in major version number"},
      {"1.02.3", "invalid leading zero in minor version number"},
      {"1.2.03", "invalid leading zero in patch version number"},
      {"1.2.3-01", "invalid leading zero in pre-release identifier"},
      {"1.2.3-", "empty identifier segment in pre-release identifier"},
      {"1.2.3-a..b", "empty identifier segment in pre-release identifier"},
      {"1.2.3+", "empty identifier segment in build metadata identifier"},
      {"1.2.3-a_b", "unexpected character '_' in pre-release identifier"},
      {"1.2.3+a+b", "unexpected character '+' in build metadata identifier"},
      {"1.2.3 ", "unexpected character ' ' after patch version number"},
      {"1.2.3.4", "unexpected character '.' after patch version number"},
      {"1,2.3", "unexpected character ',' after major version number"},
      {"18446744073709551616.0.0", "value of major version number exceeds the largest supported number"},
      {"1.2.3-\xc3\xa9", "unexpected character byte 0xC3 in pre-release identifier"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto version = Version::parse(c.text);
    ASSERT_FALSE(version);
    EXPECT_EQ(version.error().message, c.message);
  }
}

// Each row is strictly lower than the next one.
TEST(Version, OrdersAsSemanticVersioning) {
  // Pre-releases rank below the release, numeric identifiers rank by value ("beta.2" before
  // "beta.11") and below alphanumeric ones ("alpha.1" before "alpha.beta"); build metadata also
  // takes part, so 10 and 010, equal in value, still differ, the longer text ranking higher.
  const char* ascending[] = {
      "0.0.9",      "0.1.0-alpha",  "0.1.0-alpha.1", "0.1.0-alpha.beta",
      "0.1.0-beta", "0.1.0-beta.2", "0.1.0-beta.11", "0.1.0-rc.1",
      "0.1.0",      "0.1.0+1",      "0.1.0+2",       "0.1.0+10",
      "0.1.0+010",  // same value, more leading zeros: only identical texts are equal
      "0.1.0+a",    "0.1.0+a.1",    "0.1.0+b",       "0.1.1",
      "0.2.0",      "0.10.0",       "1.0.0",         "2.0.0",
      "10.0.0",
  };
  // Each adjacent pair is checked with <, > and != so both directions and inequality agree.
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    SCOPED_TRACE(std::string(ascending[i]) + " < " + ascending[i + 1]);
    auto lower = Version::parse(ascending[i]);
    auto higher = Version::parse(ascending[i + 1]);
    ASSERT_TRUE(lower && higher);
    EXPECT_LT(*lower, *higher);
    EXPECT_GT(*higher, *lower);
    EXPECT_NE(*lower, *higher);
  }
}

TEST(Version, EqualOnlyWhenTheTextsAreEqual) {
  auto a = Version::parse("1.0.0-rc.1+build.7");
  auto b = Version::parse("1.0.0-rc.1+build.7");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a, *b);
  // operator<=> yields std::strong_ordering, and since build metadata is compared too, equal means
  // the same text.
  EXPECT_EQ(*a <=> *b, std::strong_ordering::equal);
}

}  // namespace
}  // namespace moravel::updater
