/*
 * Drives a Dispatcher built from the bridge key, the app permission table and a diagnostics sink,
 * with the built-in open_url, devtools and zoom handlers and stub notification commands added.
 * handle either drops a call, giving no answer, or answers it with an error text or a JSON value.
 * Calls are dropped when their key does not match; others are refused by the table per command,
 * window and origin, or fail in argument decoding. The fixture records every handler's side
 * effects, so a test can prove that a refused call did nothing.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "page_bridge/builtin_commands.hpp"
#include "page_bridge/dispatcher.hpp"

using namespace moravel::page_bridge;
using nlohmann::json;

namespace {

constexpr const char* app_origin = "https://localhost:8443";
// 64 hex characters, the length BridgeKey::generate produces; the key test below also uses a copy
// with its last character changed.
constexpr const char* the_key = "5f0c1e0d9a7b4c3d2e1f00112233445566778899aabbccddeeff001122334455";

// What the page sees: a value, an error text, or nothing at all.
struct Outcome {
  std::optional<std::string> value;  // JSON text of a successful answer
  std::optional<std::string> error;
  static Outcome ok(const char* value_json) { return {value_json, std::nullopt}; }
  static Outcome failed(std::string text) { return {std::nullopt, std::move(text)}; }
  // Both fields empty is how a dropped call is told apart from one answered with an error.
  static Outcome dropped() { return {}; }
};

class DispatcherTest : public ::testing::Test {
 protected:
  // The table is built from the origin with a trailing slash, while calls use it without. The
  // table test shows that a real path makes app_permission_table fail, so a bare slash is
  // accepted.
  DispatcherTest()
      : dispatcher_(BridgeKey::from_text(the_key), app_permission_table("https://localhost:8443/").value(),
                    [this](std::string_view line) { diagnostics_.emplace_back(line); }) {
    dispatcher_.add_command(std::string(command::open_url),
                            open_url_handler([this](const std::string& url, bool user_action) {
                              opened_.push_back(url);
                              user_actions_.push_back(user_action);
                              if (url.find("fails") != std::string::npos)
                                return moravel::Result<void>(moravel::fail("boom"));
                              return moravel::Result<void>();
                            }));
    dispatcher_.add_command(std::string(command::toggle_devtools), toggle_inspector_handler([this] { ++toggles_; }));
    dispatcher_.add_command(std::string(command::set_zoom),
                            set_zoom_handler([this](double z) { zooms_.push_back(z); }));
    // The notification commands are stubs that answer with their own name, so a test can see which
    // command was reached.
    for (auto name : {command::is_permission_granted, command::notify, command::request_permission}) {
      dispatcher_.add_command(std::string(name),
                              [name](const Invocation&) -> Answer { return json(std::string(name)); });
    }
  }

  Outcome call(std::string command, std::string args = "{}", std::string origin = app_origin,
               std::string window = "main", std::optional<std::string> key = std::string(the_key)) {
    // The same window name fills both window fields of CommandCall; key defaults to the right key,
    // so only the key test passes another one.
    const CommandCall made{std::move(command), std::move(args), window, window, std::move(origin), std::move(key)};
    auto answer = dispatcher_.handle(made);
    // handle returns an optional Answer: no value means the call was dropped with no reply to the
    // page, otherwise the Answer holds either the JSON value or an error.
    if (!answer) return Outcome::dropped();
    if (*answer) return Outcome::ok(answer->value().dump().c_str());
    return Outcome::failed(answer->error().message);
  }

  static void expect(const Outcome& actual, const Outcome& wanted) {
    EXPECT_EQ(actual.value, wanted.value);
    EXPECT_EQ(actual.error, wanted.error);
  }

  Dispatcher dispatcher_;
  std::vector<std::string> diagnostics_;
  std::vector<std::string> opened_;
  std::vector<bool> user_actions_;  // beside opened_
  std::vector<double> zooms_;
  int toggles_ = 0;
};

TEST_F(DispatcherTest, AppOriginReachesEveryCommandOfTheTable) {
  expect(call("plugin:notification|is_permission_granted"),
         Outcome::ok(R"("plugin:notification|is_permission_granted")"));
  expect(call("plugin:notification|notify", R"({"options":{}})"), Outcome::ok(R"("plugin:notification|notify")"));
  expect(call("plugin:notification|request_permission"), Outcome::ok(R"("plugin:notification|request_permission")"));
  expect(call("plugin:opener|open_url", R"({"url":"https://moravel.test/guide"})"), Outcome::ok("null"));
  expect(call("plugin:webview|internal_toggle_devtools"), Outcome::ok("null"));
  expect(call("plugin:webview|set_webview_zoom", R"({"value":1.2})"), Outcome::ok("null"));
  // Any path, query or fragment of the app is the app.
  expect(call("plugin:webview|internal_toggle_devtools", "{}", "https://localhost:8443/drafts?id=3#end"),
         Outcome::ok("null"));
  EXPECT_EQ(opened_, std::vector<std::string>{"https://moravel.test/guide"});
  // 2 because the devtools command is called twice above, once with a path, query and fragment on
  // the origin.
  EXPECT_EQ(toggles_, 2);
  EXPECT_EQ(zooms_, std::vector<double>{1.2});
  EXPECT_TRUE(diagnostics_.empty());
}

// allows is true only when the table admits the command for that window and origin and a handler
// was added, so the dispatcher with no handlers refuses even commands the table holds.
TEST_F(DispatcherTest, AllowsWhatTheTableAdmitsAndSomethingImplements) {
  for (auto name : {command::is_permission_granted, command::notify, command::request_permission, command::open_url,
                    command::toggle_devtools, command::set_zoom}) {
    EXPECT_TRUE(dispatcher_.allows(name, "main", app_origin)) << name;
  }
  EXPECT_FALSE(dispatcher_.allows("plugin:window|close", "main", app_origin));
  EXPECT_FALSE(dispatcher_.allows("open_url", "main", app_origin));
  const Dispatcher unimplemented(BridgeKey::from_text(the_key), app_permission_table(app_origin).value());
  EXPECT_FALSE(unimplemented.allows(command::is_permission_granted, "main", app_origin));
}

TEST_F(DispatcherTest, OtherPagesAndWindowsAreRefusedByTheTable) {
  struct {
    const char* origin;
    const char* window;
  } callers[] = {
      {"http://localhost:8443", "main"},
      {"https://sub.localhost:8443", "main"},
      {"https://localhost:8445", "main"},
      {"https://localhost", "main"},
      {"null", "main"},
      {"", "main"},
      {"https://localhost:8443", "capture"},
      {"https://localhost:8443", ""},
  };
  // Another scheme, a subdomain, another port, a missing port, "null" and an empty origin are all
  // refused, as is any window but main. The args hold a valid value for every command's keys, so
  // each refusal comes from the table and not from decoding.
  for (const auto& caller : callers) {
    for (auto name : {command::is_permission_granted, command::notify, command::request_permission, command::open_url,
                      command::toggle_devtools, command::set_zoom}) {
      SCOPED_TRACE(std::string(caller.origin) + " in " + caller.window + ": " + std::string(name));
      expect(
          call(std::string(name), R"({"url":"https://x.test","options":{},"value":1})", caller.origin, caller.window),
          Outcome::failed("Command " + std::string(name) + " not allowed by ACL"));
      EXPECT_FALSE(dispatcher_.allows(name, caller.window, caller.origin));
    }
  }
  EXPECT_TRUE(opened_.empty());
  EXPECT_EQ(toggles_, 0);
  EXPECT_TRUE(zooms_.empty());
}

TEST_F(DispatcherTest, CommandsOutsideTheTableAreRefusedOrUnknown) {
  // Names with the plugin prefix that the table does not hold fail with "not allowed by ACL", even
  // partial ones such as "plugin:". The second loop shows that names without that prefix, or with
  // it in another case, fail with "not found".
  for (const char* name :
       {"plugin:window|close", "plugin:window|set_fullscreen", "plugin:webview|create_webview_window",
        "plugin:event|listen", "plugin:path|resolve_directory", "plugin:dialog|message", "plugin:dialog|confirm",
        "plugin:dialog|save", "plugin:updater|check", "plugin:updater|download_and_install",
        "plugin:window-state|save_window_state", "plugin:log|log", "plugin:global-shortcut|register",
        "plugin:opener|open_path", "plugin:notification|show", "plugin:", "plugin:opener"}) {
    SCOPED_TRACE(name);
    expect(call(name), Outcome::failed(std::string("Command ") + name + " not allowed by ACL"));
  }
  for (const char* name : {"open_url", "notify", "opener|open_url", "Plugin:opener|open_url", ""}) {
    SCOPED_TRACE(name);
    expect(call(name), Outcome::failed(std::string("Command ") + name + " not found"));
  }
}

TEST_F(DispatcherTest, CallsWithoutTheKeyAreDroppedAndReportedWithoutIt) {
  // No key, an empty key, a short guess, and the real key with its last character changed. Each
  // call is dropped without an answer and gives one diagnostic line, which must not contain the
  // real key or a line break.
  const std::optional<std::string> keys[] = {std::nullopt, std::string(), std::string("guess"),
                                             std::string(the_key).substr(0, 63) + "0"};
  for (const auto& key : keys) {
    SCOPED_TRACE(key.value_or("<none>"));
    expect(call("plugin:webview|internal_toggle_devtools", "{}", app_origin, "main", key), Outcome::dropped());
  }
  EXPECT_EQ(toggles_, 0);
  ASSERT_EQ(diagnostics_.size(), 4u);
  for (const std::string& line : diagnostics_) {
    EXPECT_EQ(line.find(the_key), std::string::npos) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
  }
  // Entry 2 is the five-character "guess", so the diagnostic gives the received key's length.
  EXPECT_NE(diagnostics_[0].find("no key"), std::string::npos);
  EXPECT_NE(diagnostics_[2].find("5 bytes"), std::string::npos);
}

TEST_F(DispatcherTest, OpenUrlFollowsTheScope) {
  struct {
    const char* args;
    Outcome outcome;
  } cases[] = {
      {R"({"url":"https://moravel.test/a?b#c"})", Outcome::ok("null")},
      {R"({"url":"mailto:help@moravel.test"})", Outcome::ok("null")},
      {R"({"url":"https://moravel.test/","with":null})", Outcome::ok("null")},
      {R"({"url":"https://moravel.test/","extra":1})", Outcome::ok("null")},
      {R"({"url":"http://moravel.test/"})", Outcome::failed("Not allowed to open url http://moravel.test/")},
      {R"({"url":"tel:+44"})", Outcome::failed("Not allowed to open url tel:+44")},
      {R"({"url":"https://moravel.test/","with":"firefox"})",
       Outcome::failed("Not allowed to open url https://moravel.test/ with firefox")},
      {R"({"url":"http://moravel.test/","with":"xdg-open"})",
       Outcome::failed("Not allowed to open url http://moravel.test/ with xdg-open")},
      {R"({"url":"https://fails.test/"})", Outcome::failed("Failed to open url https://fails.test/: boom")},
  };
  // https and mailto URLs are opened, while http and tel are refused by the scope. A null "with"
  // counts as absent and an unknown key is ignored, but any non-null "with" is refused even with
  // an allowed URL. A handler failure is reported with the URL and the handler's message.
  for (const auto& item : cases) {
    SCOPED_TRACE(item.args);
    expect(call("plugin:opener|open_url", item.args), item.outcome);
  }
  // Refused calls never reach the handler, so opened_ holds only the five allowed URLs, the
  // failing one among them.
  EXPECT_EQ(opened_,
            (std::vector<std::string>{"https://moravel.test/a?b#c", "mailto:help@moravel.test", "https://moravel.test/",
                                      "https://moravel.test/", "https://fails.test/"}));
}

// The limit on outside opens counts a call made during a user's click as the user's, so the
// relay's reading of the document's activation must reach the opener unchanged.
TEST_F(DispatcherTest, OpenUrlTellsWhetherTheUserActed) {
  // The activation flag is the CommandCall field after the key. True, false, true shows that each
  // call's own flag reaches the handler, in order, and is not kept from an earlier call.
  for (const bool activated : {true, false, true}) {
    const CommandCall made{"plugin:opener|open_url",
                           R"({"url":"https://moravel.test/"})",
                           "main",
                           "main",
                           std::string(app_origin),
                           std::string(the_key),
                           activated};
    const auto answer = dispatcher_.handle(made);
    // The call must not be dropped and must answer with a value.
    ASSERT_TRUE(answer && *answer);
  }
  EXPECT_EQ(user_actions_, (std::vector<bool>{true, false, true}));
}

TEST_F(DispatcherTest, UndecodableArgumentsNameTheArgumentAndTheCommand) {
  struct {
    const char* command;
    const char* args;
    const char* error;
  } cases[] = {
      {"plugin:opener|open_url", "{}", "invalid args `url` for command `open_url`: missing required key `url`"},
      {"plugin:opener|open_url", R"({"url":null})",
       "invalid args `url` for command `open_url`: missing required key `url`"},
      {"plugin:opener|open_url", R"({"url":5})",
       "invalid args `url` for command `open_url`: invalid type: expected a string, found an integer"},
      {"plugin:opener|open_url", R"({"url":"https://a.test","with":["x"]})",
       "invalid args `with` for command `open_url`: invalid type: expected a string, found an array"},
      {"plugin:opener|open_url", "[]",
       "invalid args `url` for command `open_url`: the arguments must be an object, not an array"},
      {"plugin:opener|open_url",
       "{\"url\":", "invalid args `url` for command `open_url`: the arguments are not valid JSON"},
      {"plugin:opener|open_url", R"({"url":"https://a.test","url":"https://b.test"})",
       "invalid args `url` for command `open_url`: argument `url` given twice"},
      {"plugin:webview|set_webview_zoom", "{}",
       "invalid args `value` for command `set_webview_zoom`: missing required key `value`"},
      {"plugin:webview|set_webview_zoom", R"({"value":"2"})",
       "invalid args `value` for command `set_webview_zoom`: invalid type: expected a number, found a string"},
  };
  // A missing or null required key gives "missing required key", and a wrong kind names both the
  // expected and the found kind. An array or broken JSON is blamed on the first argument, and a
  // repeated key is reported against that key.
  for (const auto& item : cases) {
    SCOPED_TRACE(item.args);
    expect(call(item.command, item.args), Outcome::failed(item.error));
  }
  EXPECT_TRUE(opened_.empty());
  EXPECT_TRUE(zooms_.empty());
}

TEST_F(DispatcherTest, ZoomIsKeptWithinBounds) {
  // Zoom is clamped to the range 0.2 to 10, so 0, -3 and 0.2 all give 0.2, 1e9 gives 10, and the
  // integer 1 arrives as 1.0; every call still answers null.
  for (const char* args : {R"({"value":1})", R"({"value":1.4})", R"({"value":0})", R"({"value":-3})",
                           R"({"value":0.2})", R"({"value":10})", R"({"value":1e9})"}) {
    expect(call("plugin:webview|set_webview_zoom", args), Outcome::ok("null"));
  }
  EXPECT_EQ(zooms_, (std::vector<double>{1.0, 1.4, 0.2, 0.2, 0.2, 10.0, 10.0}));
}

TEST(DispatcherTable, HasExactlyTheSixEntriesForMain) {
  // Every entry admits only the main window, and only open_url carries a scope; an origin with a
  // path yields no table at all.
  auto table = app_permission_table("https://localhost:8443");
  ASSERT_TRUE(table);
  std::vector<std::string> names;
  for (const PermissionEntry& entry : table->entries()) {
    names.push_back(entry.command);
    EXPECT_EQ(entry.windows, std::vector<std::string>{"main"});
    EXPECT_EQ(entry.scope.has_value(), entry.command == command::open_url);
  }
  EXPECT_EQ(names,
            (std::vector<std::string>{"plugin:notification|is_permission_granted", "plugin:notification|notify",
                                      "plugin:notification|request_permission", "plugin:opener|open_url",
                                      "plugin:webview|internal_toggle_devtools", "plugin:webview|set_webview_zoom"}));
  EXPECT_FALSE(app_permission_table("https://localhost:8443/app"));
}

}  // namespace
