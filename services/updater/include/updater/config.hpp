#pragma once
// UpdaterConfig: the updater's part of the build-time configuration, read from JSON.
//
//   {"endpoints": ["https://releases.example/desktop/latest.json"], "pubkey": "<Base64>",
//    "dangerousInsecureTransportProtocol": false, "dangerousAcceptInvalidCerts": false,
//    "dangerousAcceptInvalidHostnames": false,
//    "windows": {"installMode": "passive", "installerArgs": []}}
//
// Every camelCase key is also accepted in kebab-case ("dangerous-accept-invalid-certs",
// "install-mode", ...). Unknown keys are ignored.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.hpp"

namespace moravel::updater {

enum class WindowsInstallMode { Passive, BasicUi, Quiet };

struct WindowsConfig {
  WindowsInstallMode install_mode = WindowsInstallMode::Passive;
  std::vector<std::string> installer_args;
};

struct UpdaterConfig {
  std::vector<std::string> endpoints;  // absolute URLs in normal form, tried in order
  std::string pubkey;                  // Base64 of a minisign public-key file
  bool dangerous_insecure_transport_protocol = false;
  bool dangerous_accept_invalid_certs = false;
  bool dangerous_accept_invalid_hostnames = false;
  std::optional<WindowsConfig> windows;  // read for completeness; no effect on Linux
  // Not read from JSON: a certificate (PEM) trusted for the hosts it names on top of the
  // system's authorities, the development build's local server's. Empty in release builds.
  std::string extra_trusted_pem;
};

inline constexpr std::string_view insecure_endpoint_message =
    "The configured updater endpoint must use a secure protocol like `https`.";

// Reads the JSON object; fails with "missing field `pubkey`", "invalid type: ..." and the
// like, or with the URL parser's message for an endpoint that is not an absolute URL.
Result<UpdaterConfig> parse_updater_config(const nlohmann::json& json);

// Refuses any endpoint whose scheme is not "https" unless dangerousInsecureTransportProtocol.
Result<void> validate_updater_config(const UpdaterConfig& config);

// Initialisation at start-up: parse, then validate.
Result<UpdaterConfig> init_updater_config(const nlohmann::json& json);

}  // namespace moravel::updater
