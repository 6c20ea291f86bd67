// The update check against a local HTTPS release server.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <thread>

#include "test_support.hpp"
#include "updater/updater.hpp"
#include "updater/url.hpp"

namespace moravel::updater {
namespace {

using log::Level;
using nlohmann::json;

// Runs real checks against one HTTPS ReleaseServer shared by the whole suite. Each test serves
// files under its own path and reads back the requests the server logged.
class UpdateCheck : public ::testing::Test {
 protected:
  // Created once for the suite, so each test must keep to its own paths and must not assume the
  // request log holds only its own requests.
  static void SetUpTestSuite() { server_ = std::make_unique<test::ReleaseServer>(); }
  static void TearDownTestSuite() { server_.reset(); }

  void SetUp() override {
    // A proxy set for the machine must not take the loopback requests elsewhere.
    no_proxy_.emplace("NO_PROXY", "localhost,127.0.0.1");
    // Both spellings are set, because either may be the one read.
    lower_no_proxy_.emplace("no_proxy", "localhost,127.0.0.1");
  }

  // A path unique to the running test, so that tests sharing the server never share files.
  static std::string path(const std::string& name) {
    // The test's name becomes the first path segment, e.g. "/OnlyEndpointNotFound/missing.json".
    return "/" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "/" + name;
  }

  static Updater updater(std::vector<std::string> endpoints, PackageKind kind = PackageKind::AppImage,
                         const std::string& current = "0.1.0", UpdaterConfig config = {}) {
    // A fixed key, which the tests expect to find copied into each update's pubkey.
    config.pubkey = "a2V5";
    // The server's certificate is trusted as the development build trusts its own.
    config.extra_trusted_pem = server_->certificate_pem();
    // The caller's endpoints replace any already in config. Each is parsed as a URL, and a parse
    // failure fails the test.
    config.endpoints.clear();
    for (const auto& endpoint : endpoints) {
      auto url = parse_url(endpoint);
      EXPECT_TRUE(url) << endpoint;
      config.endpoints.push_back(*url);
    }
    // The context supplies the current version, the extract path and the package kind that picks
    // the platform entry.
    auto built = Updater::build(config, UpdaterContext{current, "/opt/Moravel.AppImage", kind});
    EXPECT_TRUE(built) << built.error().message;
    return std::move(built).value();
  }

  // A manifest in the single-platform form; extra is appended after the JSON text.
  static std::string single_form(const std::string& version, const std::string& extra = "") {
    return json{{"version", version},
                {"notes", "Faster saving"},
                {"pub_date", "2020-06-22T19:25:57Z"},
                {"url", server_->url("/packages/Moravel.AppImage")},
                {"signature", "c2lnbmF0dXJl"}}
               .dump() +
           extra;
  }

  // Requests whose path starts with `prefix`.
  static std::vector<json> requests_under(const std::string& prefix) {
    // Each logged request is one JSON line, read here for its path, query, accept and user_agent
    // fields.
    std::vector<json> found;
    for (const auto& line : server_->requests()) {
      auto request = json::parse(line);
      if (request["path"].get<std::string>().starts_with(prefix)) found.push_back(request);
    }
    return found;
  }

  static std::unique_ptr<test::ReleaseServer> server_;
  std::optional<test::ScopedEnv> no_proxy_;
  std::optional<test::ScopedEnv> lower_no_proxy_;
  test::LogRecorder log_;
};

// Out-of-class definition of the static server, which starts empty until SetUpTestSuite fills it.
std::unique_ptr<test::ReleaseServer> UpdateCheck::server_;

TEST_F(UpdateCheck, SingleFormOffersTheNewerReleaseWhateverThePackageKind) {
  server_->serve(path("latest.json"), single_form("0.2.0"));
  // The single form has no platform table, so every package kind gets the same URL and signature.
  for (auto kind : {PackageKind::AppImage, PackageKind::Deb, PackageKind::Unknown}) {
    auto found = updater({server_->url(path("latest.json"))}, kind).check();
    ASSERT_TRUE(found) << found.error().message;
    ASSERT_TRUE(*found);
    const AvailableUpdate& update = **found;
    EXPECT_EQ(update.version, "0.2.0");
    EXPECT_EQ(update.current_version, "0.1.0");
    EXPECT_EQ(update.notes, "Faster saving");
    EXPECT_EQ(update.pub_date, "2020-06-22T19:25:57Z");
    EXPECT_EQ(update.download_url, server_->url("/packages/Moravel.AppImage"));
    EXPECT_EQ(update.signature, "c2lnbmF0dXJl");
    EXPECT_EQ(update.pubkey, "a2V5");
    EXPECT_EQ(update.extract_path, "/opt/Moravel.AppImage");
    EXPECT_EQ(update.package_kind, kind);
  }
  auto requests = requests_under(path(""));
  // One request per package kind, three in all.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0]["accept"], "application/json");
  // The user agent is "moravel-updater/" followed by the project version macro, joined by
  // string-literal concatenation.
  EXPECT_EQ(requests[0]["user_agent"], "moravel-updater/" MORAVEL_TEST_PROJECT_VERSION);
  EXPECT_TRUE(log_.contains(Level::Debug, "checking for updates " + server_->url(path("latest.json"))));
}

TEST_F(UpdateCheck, VersionWithLeadingVOrUnderNameIsTheSame) {
  server_->serve(path("v.json"), single_form("v0.2.0"));
  std::string named = single_form("0.2.0");
  // 9 is the length of "\"version\"" with its quotes, so only the key becomes "name" and the value
  // stays.
  named.replace(named.find("\"version\""), 9, "\"name\"");
  server_->serve(path("name.json"), named);
  for (const char* file : {"v.json", "name.json"}) {
    SCOPED_TRACE(file);
    auto found = updater({server_->url(path(file))}).check();
    ASSERT_TRUE(found) << found.error().message;
    ASSERT_TRUE(*found);
    // A leading v and the name key both give the plain version 0.2.0.
    EXPECT_EQ((*found)->version, "0.2.0");
  }
}

TEST_F(UpdateCheck, PlatformFormChoosesTheEntryByPackageKind) {
  // Two entries: the AppImage-specific key and the general linux-x86_64 key, each with its own URL
  // and signature.
  json manifest = {{"version", "0.2.0"},
                   {"platforms",
                    {{"linux-x86_64-appimage", {{"url", server_->url("/p/appimage")}, {"signature", "QQ=="}}},
                     {"linux-x86_64", {{"url", server_->url("/p/general")}, {"signature", "Rw=="}}}}}};
  server_->serve(path("latest.json"), manifest.dump());
  auto appimage = updater({server_->url(path("latest.json"))}, PackageKind::AppImage).check();
  ASSERT_TRUE(appimage && *appimage);
  EXPECT_EQ((*appimage)->download_url, server_->url("/p/appimage"));
  EXPECT_EQ((*appimage)->signature, "QQ==");
  EXPECT_TRUE(log_.contains(Level::Debug, "Searching for updater target 'linux-x86_64-appimage' in release data"));
  // Once the package kind's own key is found, the general key is never searched.
  EXPECT_FALSE(log_.contains(Level::Debug, "Searching for updater target 'linux-x86_64' in release data"));

  // Unknown has no key of its own, and Rpm's key is absent from the table, so both fall back to
  // the general entry. The log shows that the rpm key was tried first.
  for (auto kind : {PackageKind::Unknown, PackageKind::Rpm}) {
    auto general = updater({server_->url(path("latest.json"))}, kind).check();
    ASSERT_TRUE(general && *general);
    EXPECT_EQ((*general)->download_url, server_->url("/p/general"));
  }
  EXPECT_TRUE(log_.contains(Level::Debug, "Searching for updater target 'linux-x86_64-rpm' in release data"));
  EXPECT_TRUE(log_.contains(Level::Debug, "Searching for updater target 'linux-x86_64' in release data"));
}

TEST_F(UpdateCheck, ReleasesThatAreNotNewerAreNotOffered) {
  // Equal, a pre-release of the same version, older, and equal behind a v: none is newer than
  // 0.1.0.
  for (const char* version : {"0.1.0", "0.1.0-beta.1", "0.0.9", "v0.1.0"}) {
    SCOPED_TRACE(version);
    server_->serve(path("latest.json"), single_form(version));
    auto found = updater({server_->url(path("latest.json"))}).check();
    ASSERT_TRUE(found) << found.error().message;
    EXPECT_FALSE(*found);
  }
  // Build metadata decides between otherwise equal versions.
  server_->serve(path("latest.json"), single_form("0.1.0+build.2"));
  auto found = updater({server_->url(path("latest.json"))}).check();
  ASSERT_TRUE(found && *found);
  EXPECT_EQ((*found)->version, "0.1.0+build.2");
}

TEST_F(UpdateCheck, MissingPlatformFailsEvenWhenTheReleaseIsNotNewer) {
  // Only a key for another system, and a version that is not newer than the current one.
  json manifest = {{"version", "0.1.0"},
                   {"platforms", {{"darwin-aarch64", {{"url", server_->url("/p/mac")}, {"signature", "TQ=="}}}}}};
  server_->serve(path("latest.json"), manifest.dump());
  auto found = updater({server_->url(path("latest.json"))}, PackageKind::AppImage).check();
  ASSERT_FALSE(found);
  // The platform lookup runs before the version comparison, so the missing entry fails the check.
  // The message lists the keys tried: two for AppImage, one for Unknown.
  EXPECT_EQ(found.error().message,
            "None of the fallback platforms `[\"linux-x86_64-appimage\", \"linux-x86_64\"]` were found in the "
            "response `platforms` object");
  auto unknown = updater({server_->url(path("latest.json"))}, PackageKind::Unknown).check();
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message,
            "None of the fallback platforms `[\"linux-x86_64\"]` were found in the response `platforms` object");
}

TEST_F(UpdateCheck, NoContentEndsTheCheckWithoutAskingFurther) {
  server_->serve_status(path("empty.json"), 204);
  server_->serve(path("second.json"), single_form("0.2.0"));
  // A 204 from the first endpoint means no update, and the second endpoint is never asked,
  // although it offers 0.2.0.
  auto found = updater({server_->url(path("empty.json")), server_->url(path("second.json"))}).check();
  ASSERT_TRUE(found) << found.error().message;
  EXPECT_FALSE(*found);
  EXPECT_TRUE(requests_under(path("second.json")).empty());
  EXPECT_TRUE(log_.contains(Level::Debug, "update endpoint returned 204 No Content"));
}

TEST_F(UpdateCheck, OnlyEndpointNotFound) {
  auto found = updater({server_->url(path("missing.json"))}).check();
  ASSERT_FALSE(found);
  // When no endpoint is left, a failing status gives this generic message; the status itself goes
  // to the error log.
  EXPECT_EQ(found.error().message, "Could not fetch a valid release JSON from the remote");
  EXPECT_TRUE(log_.contains(Level::Error, "update endpoint did not respond with a successful status code"));
}

TEST_F(UpdateCheck, NotFoundThenAGoodEndpoint) {
  server_->serve(path("good.json"), single_form("0.2.0"));
  // A 404 is logged and the next endpoint is tried.
  auto found = updater({server_->url(path("missing.json")), server_->url(path("good.json"))}).check();
  ASSERT_TRUE(found && *found);
}

TEST_F(UpdateCheck, HtmlPageEndsTheCheckAtOnce) {
  server_->serve(path("page.html"), "<!doctype html><html><body>Release notes</body></html>");
  server_->serve(path("good.json"), single_form("0.2.0"));
  // Unlike a 404, a body that is not JSON stops the check at once with the parse error, and the
  // good endpoint after it gets no request.
  auto found = updater({server_->url(path("page.html")), server_->url(path("good.json"))}).check();
  ASSERT_FALSE(found);
  EXPECT_TRUE(found.error().message.starts_with("error decoding response body: parse error at line 1, column 1"))
      << found.error().message;
  EXPECT_TRUE(requests_under(path("good.json")).empty());
}

TEST_F(UpdateCheck, UnreachableFirstEndpointIsLoggedAndForgotten) {
  // unused_port names a port with no listener, so the connection fails.
  std::string unreachable = "https://localhost:" + std::to_string(test::unused_port()) + "/latest.json";
  server_->serve(path("good.json"), single_form("0.2.0"));
  auto found = updater({unreachable, server_->url(path("good.json"))}).check();
  ASSERT_TRUE(found) << found.error().message;
  ASSERT_TRUE(*found);
  bool logged = false;
  for (const auto& line : log_.lines()) {
    // The transport error is logged at error level and the check moves on to the next endpoint,
    // which succeeds.
    logged |= line.level == Level::Error && line.message.starts_with(
                                                "failed to check for updates: error sending "
                                                "request for url (" +
                                                unreachable + ")");
  }
  EXPECT_TRUE(logged);
}

TEST_F(UpdateCheck, RememberedTransportErrorOutlivesLaterStatusFailures) {
  std::string unreachable = "https://localhost:" + std::to_string(test::unused_port()) + "/latest.json";
  // The first endpoint's transport error is reported, not the 404 that followed it.
  auto found = updater({unreachable, server_->url(path("missing.json"))}).check();
  ASSERT_FALSE(found);
  EXPECT_TRUE(found.error().message.starts_with("error sending request for url (" + unreachable + ")"))
      << found.error().message;
}

TEST_F(UpdateCheck, BadPublicationDateMovesOnToTheNextEndpoint) {
  std::string bad = single_form("0.3.0");
  // 20 is the length of the whole pub_date value, which is replaced by a word.
  bad.replace(bad.find("2020-06-22T19:25:57Z"), 20, "yesterday");
  server_->serve(path("bad.json"), bad);
  server_->serve(path("good.json"), single_form("0.2.0"));
  auto found = updater({server_->url(path("bad.json")), server_->url(path("good.json"))}).check();
  ASSERT_TRUE(found) << found.error().message;
  ASSERT_TRUE(*found);
  EXPECT_EQ((*found)->version, "0.2.0");
  // A bad field in one manifest is logged and the next endpoint is tried. With that manifest
  // alone, the field error is returned without the "failed to deserialize" prefix.
  EXPECT_TRUE(log_.contains(Level::Error,
                            "failed to deserialize update response: invalid value for `pub_date`: "
                            "expected a digit of the year at offset 0"));

  auto only_bad = updater({server_->url(path("bad.json"))}).check();
  ASSERT_FALSE(only_bad);
  EXPECT_EQ(only_bad.error().message, "invalid value for `pub_date`: expected a digit of the year at offset 0");
}

TEST_F(UpdateCheck, EndpointTemplatesAreFilledIn) {
  server_->serve(path("linux/x86_64/deb/latest.json"), single_form("0.2.0"));
  // The placeholders are filled as follows: {{target}} as linux, {{arch}} as x86_64,
  // {{bundle_type}} as deb for this package kind, and {{current_version}} as 0.1.0+build.1.
  // {{target}} may appear more than once.
  auto found =
      updater({server_->url(
                  path("{{target}}/{{arch}}/{{bundle_type}}/latest.json?current={{current_version}}&t={{target}}"))},
              PackageKind::Deb, "0.1.0+build.1")
          .check();
  ASSERT_TRUE(found && *found);
  auto requests = requests_under(path(""));
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["path"], path("linux/x86_64/deb/latest.json"));
  // The '+' of the build metadata is percent-encoded as %2B in the query.
  EXPECT_EQ(requests[0]["query"], "current=0.1.0%2Bbuild.1&t=linux");
}

// An updater that trusts `trusted_pem` (nothing but the system's authorities when empty) for a
// check of `url`.
Result<std::optional<AvailableUpdate>> check_trusting(const std::string& url, const std::string& trusted_pem,
                                                      UpdaterConfig config = {}) {
  config.pubkey = "a2V5";
  config.extra_trusted_pem = trusted_pem;
  config.endpoints = {*parse_url(url)};
  auto built = Updater::build(config, UpdaterContext{"0.1.0", "/opt/Moravel.AppImage", PackageKind::AppImage});
  // A build failure is returned as the check's error.
  if (!built) return Unexpected<Error>(built.error());
  return built->check();
}

// One trust store for the page and the updater: the system's authorities through GIO, plus the
// configured certificate. The certificate variables of other TLS libraries count for nothing.
//
// A server of its own, asked without trust first: GIO's TLS resumes a session it once verified
// with that server without verifying again, which is sound while a process keeps one trust
// policy (the shell does) but would hide a refusal after a success here.
TEST_F(UpdateCheck, TrustIsTheSystemsAuthoritiesAndTheConfiguredCertificate) {
  test::ReleaseServer server;
  server.serve("/latest.json", single_form("0.2.0"));
  const std::string url = server.url("/latest.json");
  {
    // SSL_CERT_FILE and SSL_CERT_DIR point at the server's own certificate, yet the check below
    // refuses it.
    test::ScopedEnv file("SSL_CERT_FILE", server.certificate().string());
    test::ScopedEnv dir("SSL_CERT_DIR", server.certificate().parent_path().string());
    auto found = check_trusting(url, "");
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error().message, "error sending request for url (" + url +
                                         "): Unacceptable TLS certificate: its issuer is not a trusted authority");
    // The check leaves the variable as this block set it.
    EXPECT_EQ(std::getenv("SSL_CERT_FILE"), server.certificate().string());
  }
  // Another certificate in its place is not trusted for being configured.
  test::TempTree other;
  EXPECT_FALSE(check_trusting(url, test::read_file(test::make_certificate(other.path()).certificate)));
  auto trusted = check_trusting(url, server.certificate_pem());
  ASSERT_TRUE(trusted) << trusted.error().message;
  EXPECT_TRUE(*trusted);
}

TEST_F(UpdateCheck, ManifestBodyIsCutOffPastOneMebibyte) {
  std::string manifest = single_form("0.2.0");
  // Exactly the limit is read; one byte more is not, and the transfer stops there.
  server_->serve(path("full.json"), manifest + std::string(max_manifest_size - manifest.size(), ' '));
  auto full = updater({server_->url(path("full.json"))}).check();
  ASSERT_TRUE(full) << full.error().message;
  EXPECT_TRUE(*full);
  // One byte over the limit and 64 MiB both give the same error.
  for (std::size_t size : {max_manifest_size + 1, std::size_t{64} << 20}) {
    SCOPED_TRACE(size);
    server_->serve(path("large.json"), manifest + std::string(size - manifest.size(), ' '));
    auto found = updater({server_->url(path("large.json"))}).check();
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error().message, "error decoding response body: the response is larger than 1048576 bytes");
  }
}

TEST_F(UpdateCheck, DeeplyNestedManifestFailsTheCheck) {
  // The 12 characters of {"version": put the first '[' at column 13. Column 76 is therefore the
  // 64th bracket, which together with the enclosing object makes 65 levels, one past the limit.
  server_->serve(path("deep.json"), "{\"version\": " + std::string(1000000, '[') + "}");
  auto found = updater({server_->url(path("deep.json"))}).check();
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error().message,
            "error decoding response body: parse error at line 1, column 76: nesting deeper than 64 levels");
}

TEST_F(UpdateCheck, StalledServerIsGivenUpAfterTheLowSpeedTime) {
  // The server holds the response for 60 seconds, and the 2-second low-speed time ends the wait
  // long before that.
  server_->serve_stall(path("latest.json"), 60);
  UpdaterConfig config;
  config.pubkey = "a2V5";
  config.extra_trusted_pem = server_->certificate_pem();
  config.endpoints = {*parse_url(server_->url(path("latest.json")))};
  UpdaterContext context{"0.1.0", "/opt/Moravel.AppImage", PackageKind::AppImage};
  context.low_speed_time = std::chrono::seconds(2);
  auto built = Updater::build(config, context);
  ASSERT_TRUE(built) << built.error().message;
  auto found = built->check();  // without a low-speed limit this waits for the server's 60 s
  ASSERT_FALSE(found);
  EXPECT_NE(found.error().message.find("Operation too slow"), std::string::npos) << found.error().message;
  // The error text gives the low-speed window in seconds.
  EXPECT_NE(found.error().message.find("the last 2 seconds"), std::string::npos) << found.error().message;
}

// A server that takes the connection but never answers the TLS handshake is given up on after
// the connect time-out, however long the low-speed time.
TEST_F(UpdateCheck, ConnectingIsGivenUpAfterTheConnectTimeout) {
  test::SilentListener silent;
  const std::string url = "https://localhost:" + std::to_string(silent.port()) + "/latest.json";
  UpdaterConfig config;
  config.pubkey = "a2V5";
  config.endpoints = {*parse_url(url)};
  UpdaterContext context{"0.1.0", "/opt/Moravel.AppImage", PackageKind::AppImage};
  context.connect_timeout = std::chrono::seconds(1);
  // A 600 s low-speed time would keep the check waiting, so only the 1-second connect time-out can
  // end it. The message gives that time-out as 1000 milliseconds.
  context.low_speed_time = std::chrono::seconds(600);
  auto built = Updater::build(config, context);
  ASSERT_TRUE(built) << built.error().message;
  auto found = built->check();
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error().message, "error sending request for url (" + url +
                                       "): Timeout was reached: Connection timed out after 1000 milliseconds");
}

TEST_F(UpdateCheck, RedirectsStayOnHttps) {
  server_->serve(path("latest.json"), single_form("0.2.0"));
  server_->serve_redirect(path("to-https.json"), server_->url(path("latest.json")));
  // The same path over plain http on the server's port.
  std::string plain = "http://localhost:" + std::to_string(server_->port()) + path("latest.json");
  server_->serve_redirect(path("to-http.json"), plain);
  auto followed = updater({server_->url(path("to-https.json"))}).check();
  ASSERT_TRUE(followed) << followed.error().message;
  EXPECT_TRUE(*followed);
  auto downgraded = updater({server_->url(path("to-http.json"))}).check();
  ASSERT_FALSE(downgraded);
  // The client refuses the redirect to http instead of following it.
  EXPECT_NE(downgraded.error().message.find("Protocol \"http\" not supported"), std::string::npos)
      << downgraded.error().message;
  EXPECT_EQ(requests_under(path("latest.json")).size(), 1u);  // only the https redirect arrived
}

TEST_F(UpdateCheck, VerificationIsSwitchedOffOnlyByTheDangerousFlags) {
  // A server of its own, refused before it is ever accepted (see above).
  test::ReleaseServer server;
  server.serve("/latest.json", single_form("0.2.0"));
  // The certificate names localhost, not 127.0.0.1: trusting it does not make it fit another host.
  auto mismatch = check_trusting(server.ip_url("/latest.json"), server.certificate_pem());
  ASSERT_FALSE(mismatch);
  EXPECT_EQ(mismatch.error().message, "error sending request for url (" + server.ip_url("/latest.json") +
                                          "): Unacceptable TLS certificate: it does not name the host");
  UpdaterConfig hostnames;
  hostnames.dangerous_accept_invalid_hostnames = true;
  // Accepting invalid hostnames lets the same certificate serve the IP address.
  auto by_address = check_trusting(server.ip_url("/latest.json"), server.certificate_pem(), hostnames);
  EXPECT_TRUE(by_address) << by_address.error().message;

  // The system's authorities alone do not know the server.
  EXPECT_FALSE(check_trusting(server.url("/latest.json"), ""));
  UpdaterConfig certs;
  // Accepting invalid certificates lets the check through with no certificate configured at all.
  certs.dangerous_accept_invalid_certs = true;
  auto untrusted = check_trusting(server.url("/latest.json"), "", certs);
  EXPECT_TRUE(untrusted) << untrusted.error().message;
}

TEST_F(UpdateCheck, ProxiesComeFromTheEnvironment) {
  server_->serve(path("latest.json"), single_form("0.2.0"));
  int proxy_port = test::unused_port();
  // HTTPS_PROXY names a port with no listener, and the lower-case spelling is cleared so that only
  // this one applies.
  test::ScopedEnv proxy("HTTPS_PROXY", "http://127.0.0.1:" + std::to_string(proxy_port));
  test::ScopedEnv lower("https_proxy", std::nullopt);
  {
    test::ScopedEnv no_proxy("NO_PROXY", std::nullopt);
    test::ScopedEnv lower_no_proxy("no_proxy", std::nullopt);
    // With both bypass lists unset, the request goes to the proxy and fails to connect.
    auto found = updater({server_->url(path("latest.json"))}).check();
    ASSERT_FALSE(found);
    EXPECT_NE(found.error().message.find("Could not connect to proxy server 127.0.0.1"), std::string::npos)
        << found.error().message;
  }
  auto bypassed = updater({server_->url(path("latest.json"))}).check();  // NO_PROXY from SetUp
  EXPECT_TRUE(bypassed) << bypassed.error().message;
}

TEST_F(UpdateCheck, ChecksFromSeveralThreadsAtOnce) {
  server_->serve(path("latest.json"), single_form("0.2.0"));
  // One Updater is shared by four threads, each calling check at the same time.
  Updater shared = updater({server_->url(path("latest.json"))});
  std::vector<std::string> versions(4);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < versions.size(); ++i) {
    threads.emplace_back([&shared, &versions, i] {
      auto found = shared.check();
      // Each thread writes only its own slot, so no two threads touch the same element. A failed
      // check leaves an empty string, which fails the comparison.
      if (found && *found) versions[i] = (*found)->version;
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(versions, std::vector<std::string>(4, "0.2.0"));
}

}  // namespace
}  // namespace moravel::updater
