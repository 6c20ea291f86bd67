/*
 * Tests how updater configuration JSON is parsed and checked, and how Updater::build combines a
 * parsed config with an UpdaterContext. parse_updater_config checks shape, types and URL form, and
 * reports errors with exact messages. init_updater_config reports the same parse errors and also
 * refuses endpoints without a secure scheme unless insecure transport is allowed. Updater::build
 * is where an empty endpoint list and a malformed current version are refused.
 */
#include <gtest/gtest.h>

#include "updater/config.hpp"
#include "updater/updater.hpp"

namespace moravel::updater {
namespace {

using nlohmann::json;

TEST(UpdaterConfig, ReadsCamelCaseKeys) {
  // Unknown keys such as somethingElse are ignored rather than rejected. An endpoint is stored as
  // a normalised URL, not the raw string, so the braces in {{target}} come back as
  // %7B%7Btarget%7D%7D.
  auto config = parse_updater_config(json::parse(R"({
      "endpoints": ["https://r.example/desktop/latest.json", "https://mirror.example/{{target}}/latest.json"],
      "pubkey": "a2V5", "dangerousInsecureTransportProtocol": true, "dangerousAcceptInvalidCerts": true,
      "dangerousAcceptInvalidHostnames": true, "windows": {"installMode": "quiet", "installerArgs": ["/S"]},
      "somethingElse": 1})"));
  ASSERT_TRUE(config) << config.error().message;
  EXPECT_EQ(config->endpoints, (std::vector<std::string>{"https://r.example/desktop/latest.json",
                                                         "https://mirror.example/%7B%7Btarget%7D%7D/latest.json"}));
  EXPECT_EQ(config->pubkey, "a2V5");
  EXPECT_TRUE(config->dangerous_insecure_transport_protocol);
  EXPECT_TRUE(config->dangerous_accept_invalid_certs);
  EXPECT_TRUE(config->dangerous_accept_invalid_hostnames);
  ASSERT_TRUE(config->windows);
  EXPECT_EQ(config->windows->install_mode, WindowsInstallMode::Quiet);
  EXPECT_EQ(config->windows->installer_args, (std::vector<std::string>{"/S"}));
}

// Kebab-case spellings are accepted alongside camelCase. Absent endpoints default to an empty
// list, absent flags default to false, and an absent windows block leaves the optional empty.
TEST(UpdaterConfig, ReadsKebabCaseKeysAndDefaults) {
  auto config = parse_updater_config(json::parse(R"({"pubkey": "k", "dangerous-accept-invalid-certs": true,
      "dangerous-insecure-transport-protocol": false, "windows": {"install-mode": "basicUi", "installer-args": []}})"));
  ASSERT_TRUE(config) << config.error().message;
  EXPECT_TRUE(config->endpoints.empty());
  EXPECT_TRUE(config->dangerous_accept_invalid_certs);
  EXPECT_FALSE(config->dangerous_accept_invalid_hostnames);
  EXPECT_EQ(config->windows->install_mode, WindowsInstallMode::BasicUi);

  auto minimal = parse_updater_config(json::parse(R"({"pubkey": "k"})"));
  ASSERT_TRUE(minimal);
  EXPECT_FALSE(minimal->dangerous_insecure_transport_protocol);
  EXPECT_FALSE(minimal->windows);
}

TEST(UpdaterConfig, Errors) {
  struct Case {
    const char* json;
    const char* message;
  };
  // Messages are compared exactly, so any change of wording in the parser must be repeated here.
  // Giving one setting under both spellings counts as a duplicate and is reported under its
  // camelCase name.
  const Case cases[] = {
      {R"({"endpoints": ["https://r.example/latest.json"]})", "missing field `pubkey`"},
      {R"({"pubkey": 7})", "invalid type: integer `7`, expected a string"},
      {R"({"pubkey": "k", "endpoints": "https://r.example"})",
       "invalid type: string \"https://r.example\", expected a sequence of URLs"},
      {R"({"pubkey": "k", "dangerousAcceptInvalidCerts": "yes"})", "invalid type: string \"yes\", expected a boolean"},
      {R"({"pubkey": "k", "dangerousAcceptInvalidCerts": true, "dangerous-accept-invalid-certs": true})",
       "duplicate field `dangerousAcceptInvalidCerts`"},
      {R"({"pubkey": "k", "windows": {"installMode": "loud"}})",
       "unknown variant `loud`, expected one of `passive`, `basicUi`, `quiet`"},
      {R"(["k"])", "invalid type: sequence, expected struct UpdaterConfig"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    auto config = parse_updater_config(json::parse(c.json));
    ASSERT_FALSE(config);
    EXPECT_EQ(config.error().message, c.message);
  }
  // A relative endpoint is a parse error. Only the presence of the offending URL in the message is
  // checked, not the full wording.
  auto relative = parse_updater_config(json::parse(R"({"pubkey": "k", "endpoints": ["desktop/latest.json"]})"));
  ASSERT_FALSE(relative);
  EXPECT_NE(relative.error().message.find("desktop/latest.json"), std::string::npos);
}

TEST(UpdaterConfig, InitialisationRefusesInsecureEndpoints) {
  const char* secure_message = "The configured updater endpoint must use a secure protocol like `https`.";
  // One http endpoint among https ones is enough to fail the whole config.
  auto insecure = init_updater_config(json::parse(
      R"({"pubkey": "k", "endpoints": ["https://r.example/latest.json", "http://r.example/latest.json"]})"));
  ASSERT_FALSE(insecure);
  EXPECT_EQ(insecure.error().message, secure_message);

  auto allowed = init_updater_config(json::parse(
      R"({"pubkey": "k", "endpoints": ["http://r.example/latest.json"], "dangerousInsecureTransportProtocol": true})"));
  EXPECT_TRUE(allowed);
  // The scheme check ignores case, so HTTPS passes like https.
  EXPECT_TRUE(init_updater_config(json::parse(R"({"pubkey": "k", "endpoints": ["HTTPS://r.example/x"]})")));
  EXPECT_EQ(init_updater_config(json::parse(R"({"endpoints": []})")).error().message, "missing field `pubkey`");
}

TEST(UpdaterBuild, NeedsEndpointsAndAValidCurrentVersion) {
  UpdaterConfig config;
  config.pubkey = "k";
  // Parsing accepts an empty endpoint list, so the default config with only a pubkey first fails
  // here.
  auto none = Updater::build(config, UpdaterContext{"0.1.0", std::nullopt, std::nullopt});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message, "Updater does not have any endpoints set.");

  config.endpoints = {"https://r.example/latest.json"};
  // "0.1" has two components and is rejected as a current version.
  auto bad_version = Updater::build(config, UpdaterContext{"0.1", std::nullopt, std::nullopt});
  EXPECT_FALSE(bad_version);

  auto built = Updater::build(config, UpdaterContext{"0.1.0", std::nullopt, std::nullopt});
  ASSERT_TRUE(built) << built.error().message;
  // Without an AppImage path, the running executable is the file an installation replaces.
  EXPECT_EQ(built->extract_path(), std::filesystem::read_symlink("/proc/self/exe"));
  // With no AppImage path or package kind in the context, build uses the running executable and
  // current_package_kind().
  EXPECT_EQ(built->package_kind(), current_package_kind());

  // When the context supplies them, the AppImage path and package kind are used as given, even if
  // the kind is not AppImage.
  auto appimage = Updater::build(config, UpdaterContext{"0.1.0", "/opt/Moravel.AppImage", PackageKind::Deb});
  ASSERT_TRUE(appimage);
  EXPECT_EQ(appimage->extract_path(), "/opt/Moravel.AppImage");
  EXPECT_EQ(appimage->package_kind(), PackageKind::Deb);
}

}  // namespace
}  // namespace moravel::updater
