/*
 * Checks how updater_config_from turns the build's update endpoint and public key into an updater
 * configuration. An HTTPS endpoint with a key becomes the single endpoint and the key, with the
 * insecure-transport flag left off. A plain HTTP endpoint, or an empty key, is refused with the
 * message shown in the table.
 */
#include <gtest/gtest.h>

#include "support/test_build_config.hpp"
#include "update/updater_setup.hpp"
#include "updater/config.hpp"

namespace moravel {
namespace {

TEST(UpdaterConfigFrom, TakesTheEndpointAndKeyOrRefusesThem) {
  struct Case {
    const char* name;
    const char* endpoint;
    const char* pubkey;
    const char* error;  // nullptr: accepted
  };
  // The message is kept in a string that outlives cases, because the table stores only its c_str()
  // pointer.
  const std::string insecure(updater::insecure_endpoint_message);
  const Case cases[] = {
      {"https endpoint with a key", "https://localhost:8444/desktop/latest.json", "UldRMTIz", nullptr},
      {"plain http", "http://releases.moravel.app/desktop/latest.json", "UldRMTIz", insecure.c_str()},
      {"no key", "https://releases.moravel.app/desktop/latest.json", "", "missing field `pubkey`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BuildConfig build = testing::test_build_config();
    build.update_endpoint = c.endpoint;
    build.updater_pubkey = c.pubkey;
    auto config = updater_config_from(build);
    if (c.error == nullptr) {
      ASSERT_TRUE(config) << config.error().message;
      EXPECT_EQ(config->endpoints, std::vector<std::string>{c.endpoint});
      EXPECT_EQ(config->pubkey, c.pubkey);
      EXPECT_FALSE(config->dangerous_insecure_transport_protocol);
    } else {
      ASSERT_FALSE(config);
      EXPECT_EQ(config.error().message, c.error);
    }
  }
}

}  // namespace
}  // namespace moravel
