#include "update/updater_setup.hpp"

#include <nlohmann/json.hpp>

#include <string>

namespace moravel {

Result<updater::UpdaterConfig> updater_config_from(const BuildConfig& config) {
  nlohmann::json json = {{"endpoints", nlohmann::json::array({std::string(config.update_endpoint)})}};
  // An empty key is a missing one, so that the updater's own check names it.
  if (!config.updater_pubkey.empty()) json["pubkey"] = std::string(config.updater_pubkey);
  auto updater_config = updater::init_updater_config(json);
  // The development build's local server is trusted for its certificate alone, as in the window.
  if (updater_config) updater_config->extra_trusted_pem = std::string(config.dev_cert_pem);
  return updater_config;
}

}  // namespace moravel
