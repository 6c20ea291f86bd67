/*
 * Turns the updater's JSON settings into an UpdaterConfig, then checks that its endpoints use
 * HTTPS. A key may be spelled in camelCase or, where an alias is listed, in kebab-case, and giving
 * both spellings is a duplicate-field error. Fields are read in a fixed order (endpoints, pubkey,
 * the three flags, then windows), and the first failure is returned. init_updater_config runs the
 * parsing and then the check.
 */
#include "updater/config.hpp"

#include "updater/json_values.hpp"
#include "updater/url.hpp"

namespace moravel::updater {
namespace {

using Json = nlohmann::json;

// Looks a key up under its camelCase name and its kebab-case alias. Both at once is a duplicate.
Result<const Json*> find_field(const Json& object, std::string_view camel, std::string_view kebab) {
  // An empty kebab name means the key has no alias, as with "endpoints", "pubkey" and "windows".
  auto first = object.find(camel);
  auto second = kebab.empty() ? object.end() : object.find(kebab);
  if (first != object.end() && second != object.end()) return duplicate_field(camel);
  if (first != object.end()) return &*first;
  if (second != object.end()) return &*second;
  // An absent key is a null pointer, not an error; each caller picks its own default or error.
  return static_cast<const Json*>(nullptr);
}

Result<bool> read_flag(const Json& object, std::string_view camel, std::string_view kebab) {
  auto field = MORAVEL_TRY(find_field(object, camel, kebab));
  // An absent flag counts as false.
  if (field == nullptr) return false;
  if (!field->is_boolean()) return invalid_type(*field, "a boolean");
  return field->get<bool>();
}

Result<std::vector<std::string>> read_string_array(const Json& value, std::string_view expected) {
  if (!value.is_array()) return invalid_type(value, expected);
  std::vector<std::string> items;
  for (const auto& item : value) {
    if (!item.is_string()) return invalid_type(item, "a string");
    items.push_back(item.get<std::string>());
  }
  return items;
}

Result<WindowsConfig> read_windows(const Json& value) {
  if (!value.is_object()) return invalid_type(value, "struct WindowsConfig");
  WindowsConfig windows;
  auto mode = MORAVEL_TRY(find_field(value, "installMode", "install-mode"));
  if (mode != nullptr) {
    const Json& text = *mode;
    if (!text.is_string()) return invalid_type(text, "a string");
    auto name = text.get<std::string>();
    // Variant names are matched exactly, so "Passive" or "basic-ui" are unknown variants.
    if (name == "passive") {
      windows.install_mode = WindowsInstallMode::Passive;
    } else if (name == "basicUi") {
      windows.install_mode = WindowsInstallMode::BasicUi;
    } else if (name == "quiet") {
      windows.install_mode = WindowsInstallMode::Quiet;
    } else {
      return fail(fmt::format("unknown variant `{}`, expected one of `passive`, `basicUi`, `quiet`", name));
    }
  }
  auto args = MORAVEL_TRY(find_field(value, "installerArgs", "installer-args"));
  if (args != nullptr) {
    auto list = MORAVEL_TRY(read_string_array(*args, "a sequence of strings"));
    windows.installer_args = std::move(list);
  }
  return windows;
}

Result<std::vector<std::string>> read_endpoints(const Json& object) {
  auto field = MORAVEL_TRY(find_field(object, "endpoints", ""));
  // A missing "endpoints" key yields an empty list, which validation accepts.
  if (field == nullptr) return std::vector<std::string>{};
  auto texts = MORAVEL_TRY(read_string_array(*field, "a sequence of URLs"));
  std::vector<std::string> endpoints;
  for (const auto& text : texts) {
    // Each URL is stored in parse_url's normal form; the first one that fails to parse aborts the
    // whole configuration with the parser's message.
    auto url = MORAVEL_TRY(parse_url(text));
    endpoints.push_back(std::move(url));
  }
  return endpoints;
}

}  // namespace

Result<UpdaterConfig> parse_updater_config(const nlohmann::json& json) {
  if (!json.is_object()) return invalid_type(json, "struct UpdaterConfig");
  UpdaterConfig config;
  auto endpoints = MORAVEL_TRY(read_endpoints(json));
  config.endpoints = std::move(endpoints);

  // Read after the endpoints, so a bad endpoint is reported even when this key is also missing.
  auto pubkey = MORAVEL_TRY(find_field(json, "pubkey", ""));
  if (pubkey == nullptr) return missing_field("pubkey");
  if (!pubkey->is_string()) return invalid_type(*pubkey, "a string");
  config.pubkey = pubkey->get<std::string>();

  struct Flag {
    std::string_view camel, kebab;
    bool UpdaterConfig::*member;
  };
  // Each entry pairs a key's two spellings with the member it sets, so all three flags share one
  // reading path.
  const Flag flags[] = {
      {"dangerousInsecureTransportProtocol", "dangerous-insecure-transport-protocol",
       &UpdaterConfig::dangerous_insecure_transport_protocol},
      {"dangerousAcceptInvalidCerts", "dangerous-accept-invalid-certs", &UpdaterConfig::dangerous_accept_invalid_certs},
      {"dangerousAcceptInvalidHostnames", "dangerous-accept-invalid-hostnames",
       &UpdaterConfig::dangerous_accept_invalid_hostnames},
  };
  for (const auto& flag : flags) {
    auto value = MORAVEL_TRY(read_flag(json, flag.camel, flag.kebab));
    config.*flag.member = value;
  }

  auto windows = MORAVEL_TRY(find_field(json, "windows", ""));
  // An explicit null is treated like an absent key and leaves the default WindowsConfig.
  if (windows != nullptr && !windows->is_null()) {
    auto parsed = MORAVEL_TRY(read_windows(*windows));
    config.windows = std::move(parsed);
  }
  return config;
}

Result<void> validate_updater_config(const UpdaterConfig& config) {
  // The insecure-transport flag skips the check for every endpoint.
  if (config.dangerous_insecure_transport_protocol) return {};
  for (const auto& endpoint : config.endpoints) {
    if (url_scheme(endpoint) != "https") return fail(std::string(insecure_endpoint_message));
  }
  return {};
}

Result<UpdaterConfig> init_updater_config(const nlohmann::json& json) {
  auto config = parse_updater_config(json);
  if (!config) return config;
  MORAVEL_TRY(validate_updater_config(*config));
  return config;
}

}  // namespace moravel::updater
