#pragma once
// The compiled-in build-time configuration, generated at configure time from the MORAVEL_*
// cache variables (cmake/Configuration.cmake). Read-only for the life of the process.
#include <span>
#include <string_view>

namespace moravel {

struct BuildConfig {
  std::string_view product_name;
  std::string_view version;
  std::string_view app_id;
  std::string_view app_url;  // https, no trailing slash
  std::string_view app_host;
  std::string_view website_url;
  std::string_view website_host;
  std::string_view update_endpoint;
  std::string_view updater_pubkey;  // Base64 of a minisign public-key file
  std::string_view copyright;
  std::string_view dev_cert_pem;  // empty in release builds
  std::span<const unsigned char, 4096> icon_rgba;
};

const BuildConfig& build_config() noexcept;

}  // namespace moravel
