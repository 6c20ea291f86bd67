/*
 * Checks BridgeKey generation, exact matching of a received key, and describe_received_key, which
 * reports a received key without repeating it.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "page_bridge/bridge_key.hpp"

using moravel::page_bridge::BridgeKey;
using moravel::page_bridge::describe_received_key;

namespace {

TEST(BridgeKey, IsFreshRandomHex) {
  auto first = BridgeKey::generate();
  auto second = BridgeKey::generate();
  ASSERT_TRUE(first && second);
  // A generated key is 64 lowercase hex characters, and two generations differ.
  EXPECT_EQ(first->text().size(), 64u);
  EXPECT_TRUE(std::all_of(first->text().begin(), first->text().end(),
                          [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }));
  EXPECT_NE(first->text(), second->text());
}

TEST(BridgeKey, MatchesOnlyTheExactKey) {
  const BridgeKey key = BridgeKey::from_text("0123456789abcdef");
  EXPECT_TRUE(key.matches(std::string("0123456789abcdef")));
  // A different letter case, one character fewer or more, and empty text all fail.
  for (const char* wrong : {"0123456789abcdeF", "0123456789abcde", "0123456789abcdef0", ""}) {
    SCOPED_TRACE(wrong);
    EXPECT_FALSE(key.matches(std::string(wrong)));
  }
  EXPECT_FALSE(key.matches(std::nullopt));
  EXPECT_FALSE(BridgeKey::from_text("").matches(std::string()));
}

TEST(BridgeKey, DescriptionNeverQuotesTheKey) {
  const std::string received = "feedfacefeedface";
  const std::string text = describe_received_key(received);
  EXPECT_EQ(text.find(received), std::string::npos);
  // The description gives the received key's length in bytes and is stable for the same input. It
  // differs for a key one character apart, so keys can be told apart without quoting them.
  EXPECT_NE(text.find("16 bytes"), std::string::npos);
  EXPECT_EQ(text, describe_received_key(received));
  EXPECT_NE(text, describe_received_key(std::string("feedfacefeedfacf")));
  EXPECT_EQ(describe_received_key(std::nullopt), "no key");
}

}  // namespace
