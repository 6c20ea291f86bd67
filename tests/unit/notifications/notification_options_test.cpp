/*
 * decode_options takes the parsed JSON of a notification's options and returns either
 * NotificationOptions or an error string in a std::variant. The tests show that every listed key
 * is type-checked even when its value is not kept. Null counts as absent, and unknown keys are
 * ignored.
 */
#include <gtest/gtest.h>

#include "notifications/notification_options.hpp"

using moravel::notifications::decode_options;
using moravel::notifications::NotificationOptions;
using nlohmann::json;

namespace {

TEST(NotificationOptions, AcceptsEveryListedKeyWithItsTypeAndUnknownKeys) {
  // id is the smallest 32-bit integer, showing that the lower bound is accepted. schedule,
  // attachments and extra only need the right JSON kind, and somethingNew shows that an unknown
  // key passes.
  const json options = json::parse(R"({
    "id": -2147483648, "channelId": "c", "title": "T", "body": "B", "schedule": {"at": {}},
    "largeBody": "L", "summary": "S", "actionTypeId": "a", "group": "g", "groupSummary": true,
    "sound": "bell", "inboxLines": ["x", "y"], "icon": "moravel", "largeIcon": "li", "iconColor": "#fff",
    "attachments": [{"id": "a", "url": "https://x"}], "extra": {"k": [1]}, "ongoing": false,
    "autoCancel": true, "silent": false, "somethingNew": {"any": "thing"}
  })");
  auto decoded = decode_options(options);
  // The streamed error string is only evaluated when the assertion fails, so it is only read when
  // the variant holds one.
  ASSERT_TRUE(std::holds_alternative<NotificationOptions>(decoded)) << std::get<std::string>(decoded);
  const auto& used = std::get<NotificationOptions>(decoded);
  EXPECT_EQ(used.title, "T");
  EXPECT_EQ(used.body, "B");
  EXPECT_EQ(used.icon, "moravel");
  EXPECT_EQ(used.sound, "bell");
}

TEST(NotificationOptions, NullAndMissingKeysAreAbsent) {
  auto decoded = decode_options(json::parse(R"({"title": null, "id": null})"));
  ASSERT_TRUE(std::holds_alternative<NotificationOptions>(decoded));
  // A null title reads as absent, the same as the missing body.
  EXPECT_FALSE(std::get<NotificationOptions>(decoded).title);
  EXPECT_FALSE(std::get<NotificationOptions>(decoded).body);
}

TEST(NotificationOptions, RefusesAWrongTypeForAnyListedKey) {
  struct {
    const char* options;
    const char* message;
  } cases[] = {
      {R"({"id": 2147483648})", "invalid type for field `id`: expected a 32-bit integer"},
      {R"({"id": -2147483649})", "invalid type for field `id`: expected a 32-bit integer"},
      {R"({"id": 1.5})", "invalid type for field `id`: expected a 32-bit integer"},
      {R"({"id": "1"})", "invalid type for field `id`: expected a 32-bit integer"},
      {R"({"channelId": 1})", "invalid type for field `channelId`: expected a string"},
      {R"({"title": ["t"]})", "invalid type for field `title`: expected a string"},
      {R"({"body": 5})", "invalid type for field `body`: expected a string"},
      {R"({"schedule": "now"})", "invalid type for field `schedule`: expected an object"},
      {R"({"largeBody": false})", "invalid type for field `largeBody`: expected a string"},
      {R"({"summary": {}})", "invalid type for field `summary`: expected a string"},
      {R"({"actionTypeId": 1})", "invalid type for field `actionTypeId`: expected a string"},
      {R"({"group": 1})", "invalid type for field `group`: expected a string"},
      {R"({"groupSummary": "yes"})", "invalid type for field `groupSummary`: expected a boolean"},
      {R"({"sound": 1})", "invalid type for field `sound`: expected a string"},
      {R"({"inboxLines": ["a", 2]})", "invalid type for field `inboxLines`: expected an array of strings"},
      {R"({"inboxLines": "a"})", "invalid type for field `inboxLines`: expected an array of strings"},
      {R"({"icon": true})", "invalid type for field `icon`: expected a string"},
      {R"({"largeIcon": 1})", "invalid type for field `largeIcon`: expected a string"},
      {R"({"iconColor": 1})", "invalid type for field `iconColor`: expected a string"},
      {R"({"attachments": ["a"]})", "invalid type for field `attachments`: expected an array of objects"},
      {R"({"extra": []})", "invalid type for field `extra`: expected an object"},
      {R"({"ongoing": 0})", "invalid type for field `ongoing`: expected a boolean"},
      {R"({"autoCancel": "true"})", "invalid type for field `autoCancel`: expected a boolean"},
      {R"({"silent": 1})", "invalid type for field `silent`: expected a boolean"},
      {R"("just text")", "invalid type: expected an object"},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.options);
    auto decoded = decode_options(json::parse(item.options));
    // Every case must fail; a top level that is not an object gets a message with no field name.
    ASSERT_TRUE(std::holds_alternative<std::string>(decoded));
    EXPECT_EQ(std::get<std::string>(decoded), item.message);
  }
}

}  // namespace
