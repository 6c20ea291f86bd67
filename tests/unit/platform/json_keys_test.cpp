#include <gtest/gtest.h>

#include "platform/json_keys.hpp"

namespace moravel {
namespace {

// {"a": 1, "b": {"a": 1, "a": 2}, "l": [{"a": 1}], "a": 3, "c": 4}
TEST(JsonKeyWatch, CountsKeysPerObject) {
  JsonKeyWatch keys;
  ASSERT_TRUE(keys.open_object());
  EXPECT_EQ(keys.key("a"), (JsonKeyRead{0, false}));
  EXPECT_EQ(keys.key("b"), (JsonKeyRead{1, false}));
  ASSERT_TRUE(keys.open_object());
  EXPECT_EQ(keys.depth(), 2U);
  EXPECT_EQ(keys.key("a"), (JsonKeyRead{0, false}));  // another object: its own keys
  EXPECT_EQ(keys.key("a"), (JsonKeyRead{0, true}));
  keys.close();
  EXPECT_EQ(keys.key("l"), (JsonKeyRead{2, false}));
  ASSERT_TRUE(keys.open_array());
  ASSERT_TRUE(keys.open_object());
  EXPECT_EQ(keys.key("a"), (JsonKeyRead{0, false}));
  keys.close();
  keys.close();
  EXPECT_EQ(keys.key("a"), (JsonKeyRead{0, true}));  // the outer object's keys outlive the inner ones
  EXPECT_EQ(keys.key("c"), (JsonKeyRead{3, false}));
  keys.close();
  EXPECT_EQ(keys.depth(), 0U);
}

TEST(JsonKeyWatch, RefusesNestingPastItsLimit) {
  JsonKeyWatch keys(2);
  ASSERT_TRUE(keys.open_array());
  ASSERT_TRUE(keys.open_object());
  EXPECT_FALSE(keys.open_array());
  EXPECT_FALSE(keys.open_object());
  EXPECT_EQ(keys.depth(), 2U);
  keys.close();
  EXPECT_TRUE(keys.open_object());  // a sibling at the same depth is fine
}

}  // namespace
}  // namespace moravel
