#include <gtest/gtest.h>

#include <array>

#include "update/updater_setup.hpp"
#include "updater/config.hpp"

namespace moravel {
namespace {

const std::array<unsigned char, 4096> no_icon{};

TEST(UpdaterConfigFrom, TakesTheEndpointAndKeyOrRefusesThem) {
  struct Case {
    const char* name;
    const char* endpoint;
    const char* pubkey;
    const char* error;  // nullptr: accepted
  };
  const std::string insecure(updater::insecure_endpoint_message);
  const Case cases[] = {
      {"https endpoint with a key", "https://localhost:8444/desktop/latest.json", "UldRMTIz", nullptr},
      {"plain http", "http://releases.moravel.app/desktop/latest.json", "UldRMTIz", insecure.c_str()},
      {"no key", "https://releases.moravel.app/desktop/latest.json", "", "missing field `pubkey`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BuildConfig build{.product_name = "Moravel",
                            .version = "0.1.0",
                            .app_id = "app.moravel.Moravel.Test",
                            .app_url = "https://localhost:8443",
                            .app_host = "localhost",
                            .website_url = "https://moravel.test",
                            .website_host = "moravel.test",
                            .update_endpoint = c.endpoint,
                            .updater_pubkey = c.pubkey,
                            .copyright = "",
                            .dev_cert_pem = "",
                            .icon_rgba = std::span<const unsigned char, 4096>(no_icon)};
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
