#pragma once
#include "lib/build_config.hpp"
#include "platform/result.hpp"
#include "updater/config.hpp"

namespace moravel {

// The updater's configuration from the compiled-in endpoint and public key, checked as at
// start-up: an endpoint that is not https or a missing key is an error.
Result<updater::UpdaterConfig> updater_config_from(const BuildConfig& config);

}  // namespace moravel
