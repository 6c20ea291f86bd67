// Download, verification and installation end to end: a release served over HTTPS, signed with
// the real minisign tool, installed over a temporary AppImage.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <nlohmann/json.hpp>

#include <memory>

#include "test_support.hpp"
#include "updater/base64.hpp"
#include "updater/download.hpp"
#include "updater/updater.hpp"
#include "updater/url.hpp"

namespace moravel::updater {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Fixture: one HTTPS release server is shared by the whole suite. Each test gets a fresh temporary
// tree with key directories, TMPDIR and XDG_CACHE_HOME pointed into it, and a 0755 file
// app/Moravel.AppImage holding "old program", which installs overwrite.
class DownloadAndInstall : public ::testing::Test {
 protected:
  // The server starts once per suite, so tests keep apart only through the path prefixes built by
  // path().
  static void SetUpTestSuite() { server_ = std::make_unique<test::ReleaseServer>(); }
  static void TearDownTestSuite() { server_.reset(); }

  void SetUp() override {
    for (const char* dir : {"keys", "other-keys", "tmp", "cache", "app", "packages"})
      fs::create_directories(tree_ / dir);
    // keys_ is optional so the key pair can be created here, after the tree directories exist.
    keys_.emplace(tree_ / "keys");
    app_ = tree_ / "app" / "Moravel.AppImage";
    test::write_file(app_, "old program");
    fs::permissions(app_, static_cast<fs::perms>(0755));
  }

  // The current test's name prefixes every served path, e.g. "/DownloadKeepsEveryByteInOrder/big",
  // so tests never see each other's files on the shared server.
  static std::string path(const std::string& name) {
    return "/" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "/" + name;
  }

  // Publishes `package` with a signature made over `signed_bytes` by `keys`.
  void publish(const std::string& package, const std::string& signed_bytes, const test::MinisignKeys& keys,
               bool legacy = false) {
    // Signing signed_bytes rather than package lets a test publish a package whose signature is
    // valid only for other bytes.
    test::write_file(tree_ / "packages" / "signed", signed_bytes);
    std::string signature = keys.sign(tree_ / "packages" / "signed", legacy);
    // Paths are fixed per test, so a second publish in the same test replaces the earlier package
    // and manifest.
    server_->serve(path("Moravel.AppImage"), package);
    // The manifest offers 0.2.0, newer than the 0.1.0 the updater is built with, so check()
    // reports an update. The minisign signature text is base64 encoded as a whole.
    json manifest = {{"version", "0.2.0"},
                     {"platforms",
                      {{"linux-x86_64-appimage",
                        {{"url", server_->url(path("Moravel.AppImage"))}, {"signature", base64_encode(signature)}}}}}};
    server_->serve(path("latest.json"), manifest.dump());
  }

  Updater updater() const {
    UpdaterConfig config;
    config.pubkey = keys_->public_key_base64();
    // The server's certificate is trusted only through extra_trusted_pem, which is what lets this
    // updater reach it over HTTPS.
    config.extra_trusted_pem = server_->certificate_pem();
    config.endpoints = {*parse_url(server_->url(path("latest.json")))};
    // Passing app_ and PackageKind::AppImage makes installs replace the temporary AppImage instead
    // of the test binary.
    auto built = Updater::build(config, UpdaterContext{"0.1.0", app_, PackageKind::AppImage});
    EXPECT_TRUE(built) << built.error().message;
    return std::move(built).value();
  }

  AvailableUpdate offered(const Updater& updater) const {
    auto found = updater.check();
    // check() yields an expected holding an optional. Both layers must be set for an update to
    // count; otherwise the test fails and a default AvailableUpdate is returned.
    EXPECT_TRUE(found && *found) << (found ? "no update" : found.error().message);
    return found && *found ? **found : AvailableUpdate{};
  }

  // A failed install must leave no trace: the original content, empty tmp and cache directories,
  // and app holding only the AppImage with no backup or partial file beside it.
  void expect_untouched() const {
    EXPECT_EQ(test::read_file(app_), "old program");
    EXPECT_TRUE(fs::is_empty(tree_ / "tmp"));
    EXPECT_TRUE(fs::is_empty(tree_ / "cache"));
    EXPECT_EQ(std::distance(fs::directory_iterator(tree_ / "app"), fs::directory_iterator()), 1);
  }

  static std::unique_ptr<test::ReleaseServer> server_;
  test::TempTree tree_;
  // Both spellings of NO_PROXY are set so a proxy configured in the environment cannot intercept
  // localhost requests.
  test::ScopedEnv no_proxy_{"NO_PROXY", "localhost,127.0.0.1"};
  test::ScopedEnv lower_no_proxy_{"no_proxy", "localhost,127.0.0.1"};
  // These read tree_, so they must stay declared after it, because members are initialised in
  // declaration order.
  test::ScopedEnv tmpdir_{"TMPDIR", (tree_ / "tmp").string()};
  test::ScopedEnv cache_{"XDG_CACHE_HOME", (tree_ / "cache").string()};
  std::optional<test::MinisignKeys> keys_;
  fs::path app_;
};

std::unique_ptr<test::ReleaseServer> DownloadAndInstall::server_;

TEST_F(DownloadAndInstall, SignedAppImageReplacesTheOldOneAndStaysExecutable) {
  // Both minisign signature forms are exercised; the legacy flag is passed through to keys.sign.
  for (bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy signature" : "prehashed signature");
    std::string package = test::appimage_bytes(std::string("new program ") + (legacy ? "legacy" : "prehashed"));
    publish(package, package, *keys_, legacy);
    Updater moravel = updater();
    auto installed = moravel.download_and_install(offered(moravel));
    ASSERT_TRUE(installed) << installed.error().message;
    EXPECT_EQ(test::read_file(app_), package);
    struct stat info {};
    ASSERT_EQ(stat(app_.c_str(), &info), 0);
    // Only the permission bits are compared: the replaced file must still be 0755.
    EXPECT_EQ(info.st_mode & 0777, 0755u);
  }
  // The server logs each request as one JSON line. Each request for the package overwrites the
  // flag, so the last one must have sent Accept: application/octet-stream.
  bool asked_for_octets = false;
  for (const auto& line : server_->requests()) {
    auto request = json::parse(line);
    if (request["path"] == path("Moravel.AppImage")) asked_for_octets = request["accept"] == "application/octet-stream";
  }
  EXPECT_TRUE(asked_for_octets);
}

TEST_F(DownloadAndInstall, DownloadKeepsEveryByteInOrder) {
  std::string package;
  // (3 << 20) / 16 = 196608 numbered 16-byte lines make 3 MiB, so a dropped, repeated or reordered
  // chunk shows up as a mismatch.
  for (int i = 0; i < (3 << 20) / 16; ++i) package += fmt::format("{:015d}\n", i);
  server_->serve(path("big"), package);
  TransportOptions transport;
  transport.extra_trusted_pem = server_->certificate_pem();
  auto downloaded = download_package(server_->url(path("big")), transport, {});
  ASSERT_TRUE(downloaded) << downloaded.error().message;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(downloaded->data()), downloaded->size()), package);
}

// The package is held in memory until its signature is checked: a body past the cap ends the
// download while it arrives, whatever the server means to send.
TEST_F(DownloadAndInstall, APackageIsCutOffAtTheCapWhileItArrives) {
  const std::string package(4096, 'p');
  server_->serve(path("package"), package);
  TransportOptions transport;
  transport.extra_trusted_pem = server_->certificate_pem();
  // A cap equal to the size or one byte more passes. One byte less (4095) fails, and the message
  // names that cap.
  for (std::size_t limit : {package.size(), package.size() + 1}) {
    auto whole = download_package(server_->url(path("package")), transport, {}, limit);
    ASSERT_TRUE(whole) << limit << ": " << whole.error().message;
    EXPECT_EQ(whole->size(), package.size());
  }
  auto cut = download_package(server_->url(path("package")), transport, {}, package.size() - 1);
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().message, "the update package is larger than 4095 bytes");

  // At the real cap, against a server that never stops sending.
  publish("package", "package", *keys_);
  Updater moravel = updater();
  AvailableUpdate update = offered(moravel);
  server_->serve_endless(path("endless"));
  update.download_url = server_->url(path("endless"));
  auto installed = moravel.download_and_install(update);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error().message,
            "the update package is larger than " + std::to_string(max_package_size) + " bytes");
  expect_untouched();
}

TEST_F(DownloadAndInstall, DownloadStatusErrorsQuoteTheStatus) {
  publish("package", "package", *keys_);
  Updater moravel = updater();
  AvailableUpdate update = offered(moravel);
  // The status text is the standard reason phrase for the code. 599 has none, so it reads <unknown
  // status code>, and the whole message is wrapped in backticks.
  const std::pair<int, const char*> cases[] = {
      {404, "`Download request failed with status: 404 Not Found`"},
      {503, "`Download request failed with status: 503 Service Unavailable`"},
      {599, "`Download request failed with status: 599 <unknown status code>`"},
  };
  for (const auto& [status, message] : cases) {
    SCOPED_TRACE(status);
    update.download_url = server_->url(path("status-" + std::to_string(status)));
    server_->serve(path("status-" + std::to_string(status)), "<html>error page</html>", status);
    auto installed = moravel.download_and_install(update);
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().message, message);
  }
  // A path the server never served also gives the 404 message.
  update.download_url = server_->url(path("never-published"));
  EXPECT_EQ(moravel.download_and_install(update).error().message,
            "`Download request failed with status: 404 Not Found`");
  expect_untouched();
}

TEST_F(DownloadAndInstall, UnreachableDownloadIsTheTransportError) {
  publish("package", "package", *keys_);
  Updater moravel = updater();
  AvailableUpdate update = offered(moravel);
  // No server listens on unused_port(), so the request fails at connect. The message begins with
  // the transport error naming the URL.
  update.download_url = "https://localhost:" + std::to_string(test::unused_port()) + "/Moravel.AppImage";
  auto installed = moravel.download_and_install(update);
  ASSERT_FALSE(installed);
  EXPECT_TRUE(installed.error().message.starts_with("error sending request for url (" + update.download_url + ")"));
  expect_untouched();
}

TEST_F(DownloadAndInstall, SignatureProblemsChangeNothingOnDisk) {
  test::MinisignKeys other(tree_ / "other-keys");
  struct Case {
    const char* name;
    std::string package;
    std::string signed_bytes;
    const test::MinisignKeys* keys;
    const char* message;
  };
  // "tampered package" serves bytes that differ from those signed. "another key" is a valid
  // signature from a key the config does not hold.
  const Case cases[] = {
      {"tampered package", test::appimage_bytes("new program!"), test::appimage_bytes("new program"), &*keys_,
       "The signature verification failed"},
      {"another key", test::appimage_bytes("new program"), test::appimage_bytes("new program"), &other,
       "The signature was created with a different key than the one provided"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    publish(c.package, c.signed_bytes, *c.keys);
    Updater moravel = updater();
    auto installed = moravel.download_and_install(offered(moravel));
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().message, c.message);
    expect_untouched();
  }
  publish("new program", "new program", *keys_);
  Updater moravel = updater();
  AvailableUpdate update = offered(moravel);
  // The signature is not valid base64, and the error points at offset 3, where the '*' sits.
  update.signature = "not*base64";
  EXPECT_EQ(moravel.download_and_install(update).error().message, "Invalid symbol 42, offset 3.");
  expect_untouched();
}

// A package of another kind, signed with the right key, is refused before anything is replaced:
// written over the AppImage it would never start again.
TEST_F(DownloadAndInstall, SignedPackageOfAnotherKindLeavesTheAppImageAlone) {
  // Every case is signed with the right key, so only the AppImage format check can refuse it. The
  // last case is a bare 4-byte ELF header that is too short to carry the magic.
  const std::pair<const char*, std::string> cases[] = {
      {"deb", std::string("!<arch>\ndebian-binary   1700000000  0     0     100644  4         `\n2.0\n")},
      {"rpm", std::string("\xed\xab\xee\xdb") + std::string(120, '\0')},
      {"ELF without the AppImage magic", std::string("\x7f"
                                                     "ELF\x02\x01\x01\x00\x00\x00\x00",
                                                     11) +
                                             "program"},
      {"short", std::string("\x7f"
                            "ELF",
                            4)},
  };
  for (const auto& [name, package] : cases) {
    SCOPED_TRACE(name);
    publish(package, package, *keys_);
    Updater moravel = updater();
    auto installed = moravel.download_and_install(offered(moravel));
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().message,
              "the update package is not an AppImage (an ELF file with the AppImage type-2 magic)");
    expect_untouched();
  }
}

TEST_F(DownloadAndInstall, PackageUrlsAndTheirRedirectsStayOnHttps) {
  std::string package = test::appimage_bytes("new program");
  publish(package, package, *keys_);
  Updater moravel = updater();
  AvailableUpdate update = offered(moravel);
  // Same host, port and package as the published URL, but with the http scheme.
  std::string plain = "http://localhost:" + std::to_string(server_->port()) + path("Moravel.AppImage");

  AvailableUpdate http_url = update;
  http_url.download_url = plain;
  // A plain http URL is refused with its own message.
  auto refused = moravel.download_and_install(http_url);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "The update package URL must use `https`, not `http`.");

  AvailableUpdate redirected = update;
  // A redirect from https down to http is refused by the transport, so only a substring of its
  // message is checked.
  server_->serve_redirect(path("redirect"), plain);
  redirected.download_url = server_->url(path("redirect"));
  auto downgraded = moravel.download_and_install(redirected);
  ASSERT_FALSE(downgraded);
  EXPECT_NE(downgraded.error().message.find("Protocol \"http\" not supported"), std::string::npos)
      << downgraded.error().message;
  expect_untouched();

  // A redirect to an https URL is followed and the install completes, so redirects themselves are
  // allowed.
  server_->serve_redirect(path("redirect"), server_->url(path("Moravel.AppImage")));
  auto installed = moravel.download_and_install(redirected);
  ASSERT_TRUE(installed) << installed.error().message;
  EXPECT_EQ(test::read_file(app_), package);
}

}  // namespace
}  // namespace moravel::updater
