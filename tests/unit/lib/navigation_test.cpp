#include <gtest/gtest.h>

#include "lib/navigation.hpp"

namespace {

TEST(InAppUrl, OnlyTheAppsHttpsHostAboutAndBlob) {
  struct Case {
    const char* url;
    bool in_app;
  } cases[] = {
      {"https://write.moravel.app", true},
      {"https://write.moravel.app/drafts/7?x=1#top", true},
      {"https://write.moravel.app:8443/other-port", true},
      {"HTTPS://write.moravel.app/upper-case-scheme", true},
      {"about:blank", true},
      {"blob:https://write.moravel.app/7e1c", true},
      {"http://write.moravel.app/", false},
      {"https://sub.write.moravel.app/", false},
      {"https://moravel.app/", false},
      {"https://write.moravel.app.evil.example/", false},
      {"https://evil.example/write.moravel.app", false},
      {"mailto:someone@example.org", false},
      {"tel:+15550100", false},
      {"data:text/html,hello", false},
      {"file:///etc/passwd", false},
      {"foo:bar", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto url = moravel::platform::Url::parse(c.url);
    ASSERT_TRUE(url);
    EXPECT_EQ(moravel::is_in_app_url(*url, "write.moravel.app"), c.in_app);
  }
}

TEST(InAppUrl, MalformedTextIsNotAUrl) {
  for (const char* text : {"", "not a url", "//write.moravel.app/", "https://[::1"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(moravel::platform::Url::parse(text));
  }
}

}  // namespace
