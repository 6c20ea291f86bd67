/*
 * Tests the two halves of carrying an activation token inside a handed-over argv.
 * argv_with_activation_token appends the token as a last XDG_ACTIVATION_TOKEN=<token> element.
 * split_activation_token takes that element back off, but only when it is the last one after the
 * program name.
 */
#include "single_instance/activation_token.hpp"

#include <gtest/gtest.h>

namespace si = moravel::single_instance;
using Argv = std::vector<std::string>;

namespace {

TEST(ActivationToken, IsAppendedInEnvironmentFormOnlyWhenThereIsOne) {
  struct Case {
    std::optional<std::string_view> token;
    Argv expected;
  };
  // A missing token and an empty one both leave argv unchanged, so no bare "XDG_ACTIVATION_TOKEN="
  // is ever appended.
  const Case cases[] = {
      {std::nullopt, {"moravel", "a"}},
      {"", {"moravel", "a"}},
      {"abc_123", {"moravel", "a", "XDG_ACTIVATION_TOKEN=abc_123"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(si::argv_with_activation_token({"moravel", "a"}, c.token), c.expected);
  }
}

TEST(ActivationToken, OnlyTheLastElementAfterTheProgramNameIsTakenOff) {
  struct Case {
    const char* name;
    Argv received;
    Argv argv;
    std::string token;
  };
  // Anything that is not exactly that prefix, in the last place after argv[0], stays in argv and
  // gives an empty token. An empty value after the = is still taken off.
  const Case cases[] = {
      {"no token", {"moravel", "a"}, {"moravel", "a"}, ""},
      {"token last", {"moravel", "a", "XDG_ACTIVATION_TOKEN=t1"}, {"moravel", "a"}, "t1"},
      {"token alone", {"moravel", "XDG_ACTIVATION_TOKEN=t1"}, {"moravel"}, "t1"},
      {"empty token", {"moravel", "XDG_ACTIVATION_TOKEN="}, {"moravel"}, ""},
      {"not last", {"moravel", "XDG_ACTIVATION_TOKEN=t1", "a"}, {"moravel", "XDG_ACTIVATION_TOKEN=t1", "a"}, ""},
      {"program name", {"XDG_ACTIVATION_TOKEN=t1"}, {"XDG_ACTIVATION_TOKEN=t1"}, ""},
      {"other variable", {"moravel", "XDG_ACTIVATION_TOKENS=t1"}, {"moravel", "XDG_ACTIVATION_TOKENS=t1"}, ""},
      {"empty argv", {}, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const si::HandedOverLaunch launch = si::split_activation_token(c.received);
    EXPECT_EQ(launch.argv, c.argv);
    EXPECT_EQ(launch.activation_token, c.token);
  }
}

TEST(ActivationToken, SurvivesTheRoundTrip) {
  // The user's own token-like last argument survives because the real token is appended after it,
  // and only the very last element is taken off.
  const Argv argv{"/usr/bin/moravel", "--flag", "XDG_ACTIVATION_TOKEN=user-typed"};
  const si::HandedOverLaunch launch = si::split_activation_token(si::argv_with_activation_token(argv, "real"));
  EXPECT_EQ(launch.argv, argv);
  EXPECT_EQ(launch.activation_token, "real");
}

}  // namespace
