/*
 * Checks the configured update endpoints in order and turns the first usable manifest into an
 * AvailableUpdate when its version is newer than the running one. ask_endpoint sorts each reply
 * into a manifest, a final "no update", an error that ends the whole check, or a reason to try the
 * next endpoint. Updater::build fixes the current version, extract path, package kind and
 * transport settings, and check passes these on in the update. download_and_install downloads the
 * package, verifies its signature and only then installs it.
 */
#include "updater/updater.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "logging/log.hpp"
#include "updater/download.hpp"
#include "updater/install.hpp"
#include "updater/json_document.hpp"
#include "updater/log_target.hpp"
#include "updater/manifest.hpp"
#include "updater/minisign.hpp"
#include "updater/os_error.hpp"
#include "updater/url.hpp"

namespace moravel::updater {
namespace {

constexpr std::string_view os_name = "linux";
constexpr std::string_view arch_name = "x86_64";

Result<std::filesystem::path> running_executable() {
  std::error_code error;
  // /proc/self/exe links to the running binary on Linux. If it cannot be read, build fails.
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return os_error(error.value());
  return path;
}

// What one endpoint gave: a manifest, a final answer for the whole check, or a reason to go on.
struct EndpointResult {
  enum class Kind { Manifest, NoUpdate, Fatal, TryNext } kind;
  std::optional<UpdateManifest> manifest;
  std::optional<Error> error;  // Fatal: the check's error; TryNext: an error to remember, if any
};

EndpointResult ask_endpoint(const std::string& url, const TransportOptions& transport, const std::stop_token& stop) {
  log::debug(log_target, "checking for updates {}", url);
  std::string body;
  bool too_large = false;
  HttpOutcome outcome = http_get(
      url, "application/json", transport,
      [&body, &too_large](const char* data, std::size_t size) {
        // The limit is tested by subtraction, and body never exceeds max_manifest_size, so the
        // comparison cannot overflow.
        if (size > max_manifest_size - body.size()) {
          too_large = true;
          return false;
        }
        body.append(data, size);
        return true;
      },
      stop);
  // A quit ends the whole check at once, quietly: no endpoint is tried after it.
  if (outcome.stopped) return {EndpointResult::Kind::Fatal, {}, Error(*outcome.error, ECANCELED)};
  if (too_large) {
    return {
        EndpointResult::Kind::Fatal,
        {},
        Error(fmt::format("error decoding response body: the response is larger than {} bytes", max_manifest_size))};
  }
  // A failure while the body arrives ends the check. Other transport errors let the next endpoint
  // be tried.
  if (outcome.error && outcome.failed_in_body) return {EndpointResult::Kind::Fatal, {}, Error(*outcome.error)};
  if (outcome.error) {
    log::error(log_target, "failed to check for updates: {}", *outcome.error);
    return {EndpointResult::Kind::TryNext, {}, Error(*outcome.error)};
  }
  // A non-2xx status carries no error, so any error remembered from an earlier endpoint stays in
  // place.
  if (outcome.status < 200 || outcome.status > 299) {
    log::error(log_target, "update endpoint did not respond with a successful status code");
    return {EndpointResult::Kind::TryNext, {}, std::nullopt};
  }
  // 204 is checked after the 2xx range. It ends the whole check with no update, and later
  // endpoints are not asked.
  if (outcome.status == 204) {
    log::debug(log_target, "update endpoint returned 204 No Content");
    return {EndpointResult::Kind::NoUpdate, {}, std::nullopt};
  }
  auto document = parse_json_document(body);
  if (!document) {
    return {EndpointResult::Kind::Fatal, {}, Error("error decoding response body: " + document.error().message)};
  }
  // The document is dumped only when debug logging is on, so it is not serialised otherwise.
  if (log::enabled(log::Level::Debug)) log::debug(log_target, "update response: {}", document->value.dump());
  auto manifest = read_update_manifest(*document);
  if (!manifest) {
    log::error(log_target, "failed to deserialize update response: {}", manifest.error().message);
    return {EndpointResult::Kind::TryNext, {}, manifest.error()};
  }
  if (log::enabled(log::Level::Debug))
    log::debug(log_target, "parsed release response {}", describe_manifest(*manifest));
  return {EndpointResult::Kind::Manifest, std::move(*manifest), std::nullopt};
}

}  // namespace

Result<Updater> Updater::build(const UpdaterConfig& config, const UpdaterContext& context) {
  if (config.endpoints.empty()) return fail("Updater does not have any endpoints set.");
  // A current version that is not valid semver fails build, so check can always compare against
  // it.
  auto current = MORAVEL_TRY(Version::parse(context.current_version));
  auto executable = MORAVEL_TRY(running_executable());

  Updater updater;
  updater.config_ = config;
  updater.current_version_ = std::move(current);
  // Without an explicit extract path, the running executable is the one replaced.
  updater.extract_path_ = context.extract_path.value_or(executable);
  updater.package_kind_ = context.package_kind.value_or(current_package_kind());
  updater.transport_.accept_invalid_certs = config.dangerous_accept_invalid_certs;
  updater.transport_.accept_invalid_hostnames = config.dangerous_accept_invalid_hostnames;
  updater.transport_.allow_plain_http = config.dangerous_insecure_transport_protocol;
  updater.transport_.connect_timeout = context.connect_timeout;
  updater.transport_.low_speed_time = context.low_speed_time;
  updater.transport_.extra_trusted_pem = config.extra_trusted_pem;
  updater.stop_ = context.stop;
  return updater;
}

Result<std::optional<AvailableUpdate>> Updater::check() const {
  const TransportOptions& transport = transport_;
  EndpointValues values{current_version_.to_string(), std::string(os_name), std::string(arch_name),
                        std::string(installer_name(package_kind_).value_or("unknown"))};

  std::optional<Error> remembered;
  std::optional<UpdateManifest> manifest;
  for (const auto& endpoint : config_.endpoints) {
    // An endpoint that renders to an unparsable URL ends the check with that error, even if later
    // endpoints would work.
    auto url = MORAVEL_TRY(parse_url(render_endpoint(endpoint, values)));
    EndpointResult result = ask_endpoint(url, transport, stop_);
    if (result.kind == EndpointResult::Kind::NoUpdate) return std::optional<AvailableUpdate>{};
    if (result.kind == EndpointResult::Kind::Fatal) return Unexpected<Error>(std::move(*result.error));
    if (result.kind == EndpointResult::Kind::TryNext) {
      // A later endpoint's error replaces an earlier one. Example: endpoint 1 has a network error
      // and endpoint 2 a parse error, so the parse error is reported.
      if (result.error) remembered = std::move(result.error);
      continue;
    }
    // A usable manifest clears any error remembered from earlier endpoints.
    remembered.reset();
    manifest = std::move(result.manifest);
    break;
  }
  if (remembered) return Unexpected<Error>(std::move(*remembered));
  // Reached when every endpoint failed without an error, for example all of them returning non-2xx
  // statuses.
  if (!manifest) return fail("Could not fetch a valid release JSON from the remote");

  // The entry is chosen, and a missing one reported, whether or not the release is newer.
  auto entry = resolve_platform(
      *manifest, platform_candidates(os_name, arch_name, package_kind_),
      [](const std::string& key) { log::debug(log_target, "Searching for updater target '{}' in release data", key); });
  if (!entry) return Unexpected<Error>(entry.error());
  // An equal or older release gives no update. A pre-release of the current version also ranks
  // lower.
  if (!(manifest->version > current_version_)) return std::optional<AvailableUpdate>{};

  AvailableUpdate update;
  update.version = manifest->version.to_string();
  update.current_version = current_version_.to_string();
  update.notes = manifest->notes;
  update.pub_date = manifest->pub_date;
  update.download_url = std::move(entry->url);
  update.signature = std::move(entry->signature);
  update.transport = transport;
  update.stop = stop_;
  update.pubkey = config_.pubkey;
  update.extract_path = extract_path_;
  update.package_kind = package_kind_;
  return std::optional<AvailableUpdate>(std::move(update));
}

Result<ByteBuffer> download_update(const AvailableUpdate& update) {
  // url_scheme takes the text before the first ':', so plain http is refused unless the
  // configuration allows it.
  if (!update.transport.allow_plain_http && url_scheme(update.download_url) != "https") {
    return fail(fmt::format("The update package URL must use `https`, not `{}`.", url_scheme(update.download_url)));
  }
  return download_package(update.download_url, update.transport, update.stop);
}

Result<void> verify_update(const AvailableUpdate& update, const ByteBuffer& package) {
  return verify_package_signature(package.data(), package.size(), update.signature, update.pubkey);
}

Result<void> Updater::download_and_install(const AvailableUpdate& update) const {
  auto package = MORAVEL_TRY(download_update(update));
  // The signature is checked over the downloaded bytes, and install runs only after it passes.
  MORAVEL_TRY(verify_update(update, package));
  return install_update(package.data(), package.size(), update.package_kind, update.extract_path);
}

}  // namespace moravel::updater
