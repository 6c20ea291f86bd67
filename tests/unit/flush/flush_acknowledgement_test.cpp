/*
 * Checks that flush_acknowledgement yields a FlushKind only for the exact path /__shell/flushed
 * with a query of exactly event=quit or event=reload. An extra parameter, a different letter case,
 * a trailing slash, or a missing or empty query gives nothing, while the port and a fragment make
 * no difference.
 */
#include <gtest/gtest.h>

#include "flush/flush_kind.hpp"

namespace {

using moravel::FlushKind;

TEST(FlushAcknowledgement, OnlyTheExactPathAndQuery) {
  struct Case {
    const char* url;
    std::optional<FlushKind> expected;
  } cases[] = {
      {"https://localhost:8443/__shell/flushed?event=quit", FlushKind::Quit},
      {"https://localhost/__shell/flushed?event=reload#anything", FlushKind::Reload},
      {"https://localhost:8443/__shell/flushed?event=quit&x=1", std::nullopt},
      {"https://localhost:8443/__shell/flushed?event=QUIT", std::nullopt},
      {"https://localhost:8443/__shell/flushed", std::nullopt},
      {"https://localhost:8443/__shell/flushed?", std::nullopt},
      {"https://localhost:8443/__shell/flushed/?event=quit", std::nullopt},
      {"https://localhost:8443/drafts?event=quit", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto url = moravel::platform::Url::parse(c.url);
    ASSERT_TRUE(url);
    EXPECT_EQ(moravel::flush_acknowledgement(*url), c.expected);
  }
}

}  // namespace
