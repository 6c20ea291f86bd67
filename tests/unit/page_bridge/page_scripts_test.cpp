/*
 * Checks the JavaScript text generated for pages. Only the relay script holds the bridge key and
 * mentions messageHandlers. No generated script keeps an '@' placeholder. Each argument lands
 * verbatim where the page reads it, and js_string turns text into a double-quoted literal.
 */
#include <gtest/gtest.h>

#include <string>

#include "page_bridge/page_scripts.hpp"

using namespace moravel::page_bridge;

namespace {

// One key is shared by every test here, and its text is searched for verbatim in each script.
const BridgeKey key = BridgeKey::from_text("c0ffee00c0ffee00c0ffee00c0ffee00");

TEST(PageScripts, OnlyTheRelayCarriesTheKey) {
  const std::string relay = bridge_relay_script(key, "moravelBridge");
  // The relay must carry the key as a quoted string literal and must read location.origin.
  EXPECT_NE(relay.find("\"c0ffee00c0ffee00c0ffee00c0ffee00\""), std::string::npos);
  EXPECT_NE(relay.find("location.origin"), std::string::npos);
  for (const std::string& page_script : {bridge_core_script("main"), link_opening_script("https://localhost:8443"),
                                         dialog_script(), inspector_key_script(), zoom_keys_script(1.0)}) {
    EXPECT_EQ(page_script.find(key.text()), std::string::npos);
    EXPECT_EQ(page_script.find("messageHandlers"), std::string::npos);
  }
}

TEST(PageScripts, EveryPlaceholderIsFilled) {
  for (const std::string& script : {bridge_relay_script(key, "moravelBridge"), bridge_core_script("main"),
                                    link_opening_script("https://localhost:8443"), dialog_script(),
                                    inspector_key_script(), zoom_keys_script(2.4)}) {
    // On failure the whole script is printed, so the unfilled placeholder can be found.
    EXPECT_EQ(script.find('@'), std::string::npos) << script;
  }
  // The zoom factor 2.4 is written into the rounding expression as-is.
  EXPECT_NE(zoom_keys_script(2.4).find("Math.round((2.4 - 1) / step)"), std::string::npos);
  EXPECT_NE(bridge_core_script("main").find(R"(const label = "main";)"), std::string::npos);
  EXPECT_NE(link_opening_script("https://localhost:8443").find(R"("plugin:opener|open_url")"), std::string::npos);
  EXPECT_NE(inspector_key_script().find(R"("plugin:webview|internal_toggle_devtools")"), std::string::npos);
}

TEST(PageScripts, LinksOpenThroughTheBridgeOnlyWhereTheShellTakesOpenUrl) {
  // The given origin is compared with location.origin as an exact string, so clicks are handled
  // only on pages of that origin.
  EXPECT_NE(link_opening_script("https://localhost:8443").find(R"(if (location.origin !== "https://localhost:8443"))"),
            std::string::npos);
  // No origin at all: no document's origin is the empty text, so no click is taken.
  EXPECT_NE(link_opening_script("").find(R"(if (location.origin !== ""))"), std::string::npos);
}

TEST(PageScripts, StringLiteralsAreEscaped) {
  EXPECT_EQ(js_string("it's \"q\"\n</script>"), R"("it's \"q\"\n</script>")");
  EXPECT_EQ(js_string("\xe2\x80\xa8"), R"("\u2028")");
}

}  // namespace
