/*
 * Tests NotificationCommands, which turns the page's notification plugin calls into
 * DesktopNotification values handed to a sink callback. They also test the page-script builder,
 * which bakes the granted origin into the notification script. The fixture's sink records each
 * notification in sent_, so a test can check both the Answer and what would have been shown.
 */
#include <gtest/gtest.h>

#include <vector>

#include "notifications/notification_commands.hpp"
#include "page_bridge/permissions.hpp"

using moravel::notifications::NotificationCommands;
using moravel::page_bridge::Answer;
using moravel::page_bridge::CommandCall;
using moravel::page_bridge::Invocation;
using moravel::platform::DesktopNotification;

namespace {

class NotificationCommandsTest : public ::testing::Test {
 protected:
  // Wraps raw JSON args in a CommandCall from the main window on the app origin and calls notify
  // on commands_ directly, so no dispatcher check runs before it.
  Answer notify(const std::string& args) {
    const CommandCall call{"plugin:notification|notify", args, "main", "main", "https://localhost:8443", "k"};
    return commands_.notify(Invocation{call});
  }

  std::vector<DesktopNotification> sent_;
  // "moravel" reappears below as app_name and as the default icon, and "Moravel" as the summary
  // used when no title is given.
  NotificationCommands commands_{
      "moravel", "Moravel", [this](DesktopNotification notification) { sent_.push_back(std::move(notification)); }};
};

TEST_F(NotificationCommandsTest, PermissionIsAlwaysGranted) {
  const CommandCall call{"plugin:notification|request_permission", "{}", "main", "main", "https://localhost:8443", "k"};
  // The permission answers are fixed: true for the check and the string "granted" for the request.
  EXPECT_EQ(commands_.is_permission_granted(Invocation{call}).value(), true);
  EXPECT_EQ(commands_.request_permission(Invocation{call}).value(), "granted");
  EXPECT_TRUE(sent_.empty());
}

TEST(NotificationPageScript, StartsGrantedOnlyOnTheOriginWhoseQuestionTheBridgeAnswers) {
  const std::string app_origin = "https://localhost:8443";
  std::vector<std::pair<std::string, std::string>> asked;
  // The context's allows callback records each question and answers with `allowed`; the builder
  // must ask once per build, for is_permission_granted on the app origin, and bake the answer in.
  auto script_where = [&](bool allowed) {
    const moravel::page_bridge::PageScriptContext context{
        .app_origin = app_origin,
        .allows =
            [&asked, allowed](std::string_view command, std::string_view origin) {
              asked.emplace_back(command, origin);
              return allowed;
            },
    };
    return moravel::notifications::notification_page_script_builder()(context);
  };
  const std::string granted = script_where(true);
  EXPECT_NE(granted.find("const grantedOrigin = \"https://localhost:8443\";"), std::string::npos);
  const std::string refused = script_where(false);
  EXPECT_NE(refused.find("const grantedOrigin = null;"), std::string::npos);
  // The placeholder must be replaced in both outcomes, and the script must not call
  // is_permission_granted itself, because the answer is fixed when the script is built.
  for (const std::string& script : {granted, refused}) {
    EXPECT_EQ(script.find("@GRANTED_ORIGIN@"), std::string::npos);
    EXPECT_EQ(script.find("is_permission_granted"), std::string::npos) << "no call on every load";
  }
  const std::pair<std::string, std::string> question{"plugin:notification|is_permission_granted", app_origin};
  // Two builds give two identical questions, so the builder asks exactly once each time.
  EXPECT_EQ(asked, (std::vector<std::pair<std::string, std::string>>{question, question}));
}

TEST_F(NotificationCommandsTest, BuildsTheDesktopCallFromTheOptions) {
  struct {
    const char* args;
    const char* summary;
    const char* body;
    const char* icon;
    std::vector<std::pair<std::string, std::string>> hints;
  } cases[] = {
      {R"({"options":{"title":"Saved"}})", "Saved", "", "moravel", {}},
      {R"({"options":{}})", "Moravel", "", "moravel", {}},
      {R"({"options":{"title":"T","body":"B","icon":"https://x.test/i.png","sound":"bell","silent":true,"x":1}})",
       "T",
       "B",
       "https://x.test/i.png",
       {{"sound-name", "bell"}}},
      {R"({"options":{"title":null,"body":"only body"}})", "Moravel", "only body", "moravel", {}},
  };
  // A missing or null title falls back to "Moravel", a missing icon to "moravel", and a missing
  // body to empty. A sound becomes the single "sound-name" hint, while silent and unknown keys
  // change nothing. Every notification has replaces_id 0, no actions and expire_timeout -1.
  for (const auto& item : cases) {
    SCOPED_TRACE(item.args);
    sent_.clear();
    auto answer = notify(item.args);
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_TRUE(answer->is_null());
    ASSERT_EQ(sent_.size(), 1u);
    const DesktopNotification& made = sent_.front();
    EXPECT_EQ(made.app_name, "moravel");
    EXPECT_EQ(made.replaces_id, 0u);
    EXPECT_EQ(made.app_icon, item.icon);
    EXPECT_EQ(made.summary, item.summary);
    EXPECT_EQ(made.body, item.body);
    EXPECT_TRUE(made.actions.empty());
    EXPECT_EQ(made.string_hints, item.hints);
    EXPECT_EQ(made.expire_timeout, -1);
  }
}

TEST_F(NotificationCommandsTest, BadOptionsFailAndShowNothing) {
  struct {
    const char* args;
    const char* error;
  } cases[] = {
      {R"({"options":{"body":5}})",
       "invalid args `options` for command `notify`: invalid type for field `body`: expected a string"},
      {R"({"options":{"title":"a","title":"b"}})",
       "invalid args `options` for command `notify`: duplicate field `title`"},
      {R"({})", "invalid args `options` for command `notify`: missing required key `options`"},
      {R"({"options":"t"})", "invalid args `options` for command `notify`: invalid type: expected an object"},
      {R"(nope)", "invalid args `options` for command `notify`: the arguments are not valid JSON"},
  };
  // Each message is the option decoder's text prefixed with the argument and command names; no
  // failing call reaches the sink.
  for (const auto& item : cases) {
    SCOPED_TRACE(item.args);
    auto answer = notify(item.args);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().message, item.error);
  }
  EXPECT_TRUE(sent_.empty());
}

}  // namespace
