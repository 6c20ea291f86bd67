/*
 * Gives tests a complete BuildConfig with local endpoints and hosts, so a test can copy it and
 * change single fields, as the updater setup test does with the endpoint and key.
 */
#pragma once
// A build configuration for tests, shaped like the development one.
#include <array>
#include <span>

#include "lib/build_config.hpp"

namespace moravel::testing {

inline BuildConfig test_build_config() {
  // Static storage keeps the returned config's span pointing at live bytes after the function
  // returns; a local array would leave the span dangling.
  static const std::array<unsigned char, 4096> no_icon{};
  return BuildConfig{.product_name = "Moravel",
                     .version = "0.1.0",
                     .app_id = "app.moravel.Moravel.Test",
                     .app_url = "https://localhost:8443",
                     .app_host = "localhost",
                     .website_url = "https://moravel.test",
                     .website_host = "moravel.test",
                     .update_endpoint = "https://localhost:8444/desktop/latest.json",
                     .updater_pubkey = "",
                     .copyright = "Copyright \u00a9 2026 Moravel Labs",
                     .dev_cert_pem = "",
                     .icon_rgba = std::span<const unsigned char, 4096>(no_icon)};
}

}  // namespace moravel::testing
