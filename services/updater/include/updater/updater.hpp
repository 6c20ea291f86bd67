#pragma once
// The updater service: asks the update endpoint for the release manifest, decides whether a
// newer release applies to this copy of the program, and downloads, verifies and installs it.
//
// How the shell uses it (from a worker thread; every call blocks until it is done and is safe
// to make from several threads at once):
//
//   // Start-up: read and check the configuration once; a failure stops start-up.
//   Result<UpdaterConfig> config = init_updater_config(json);  // parse_updater_config + validate_updater_config
//
//   // Each check: build an updater, ask, and act on the answer.
//   auto updater = Updater::build(*config, UpdaterContext{.current_version = "0.1.0",
//                                                         .extract_path = appimage_env_or_nullopt});
//   if (!updater) ...;                                   // e.g. "Updater does not have any endpoints set."
//   Result<std::optional<AvailableUpdate>> found = updater->check();
//   if (found && *found) {
//     // show (*found)->version and (*found)->notes; if the user agrees:
//     Result<void> installed = updater->download_and_install(**found);
//     // then flush the page and restart from (*found)->extract_path
//   }
//
// Error messages are meant for the user's failure dialog as they are. Log lines go under the
// target "moravel_updater" (updater/log_target.hpp). A check or download ended by the context's
// stop token (a quit) fails with the code ECANCELED.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/result.hpp"
#include "updater/byte_buffer.hpp"
#include "updater/config.hpp"
#include "updater/http_client.hpp"
#include "updater/package_kind.hpp"
#include "updater/semver.hpp"

namespace moravel::updater {

struct UpdaterContext {
  std::string current_version;  // the application's version, a semantic version ("0.1.0")
  // The file an AppImage-style installation replaces: the APPIMAGE path recorded at start-up;
  // when empty, the running executable.
  std::optional<std::filesystem::path> extract_path;
  // How this copy was packaged; when empty, read from the executable's marker.
  std::optional<PackageKind> package_kind;
  // How long a silent server is waited for (see platform/http/transfer_watch.hpp).
  std::chrono::seconds connect_timeout{30};
  std::chrono::seconds low_speed_time{30};
  // Ends the check's and the download's transfers early, at a quit.
  std::stop_token stop{};
};

// The largest release manifest read; a longer answer is cut off while it arrives.
inline constexpr std::size_t max_manifest_size = std::size_t{1024} * 1024;

struct AvailableUpdate {
  std::string version;                  // canonical, without a leading "v" ("0.2.0")
  std::string current_version;          // canonical
  std::optional<std::string> notes;     // as served
  std::optional<std::string> pub_date;  // RFC 3339 text as served
  std::string download_url;
  std::string signature;  // Base64 of the minisign signature file
  // What the download and the installation need to repeat the check's choices.
  TransportOptions transport;
  std::stop_token stop{};
  std::string pubkey;
  std::filesystem::path extract_path;
  PackageKind package_kind = PackageKind::Unknown;
};

class Updater {
 public:
  // Fails with "Updater does not have any endpoints set.", the version parser's message for a
  // bad current version, or an OS error when the running executable's path is unknown.
  static Result<Updater> build(const UpdaterConfig& config, const UpdaterContext& context);

  // Nothing when the newest release is not newer than the running version.
  [[nodiscard]] Result<std::optional<AvailableUpdate>> check() const;

  // Downloads into memory, verifies the minisign signature, then installs. Nothing touches the
  // disk before the signature has been verified.
  [[nodiscard]] Result<void> download_and_install(const AvailableUpdate& update) const;

  [[nodiscard]] const std::filesystem::path& extract_path() const noexcept { return extract_path_; }
  [[nodiscard]] PackageKind package_kind() const noexcept { return package_kind_; }

 private:
  Updater() = default;
  UpdaterConfig config_;
  Version current_version_;
  std::filesystem::path extract_path_;
  PackageKind package_kind_ = PackageKind::Unknown;
  TransportOptions transport_;
  std::stop_token stop_;
};

// The steps of download_and_install, for callers that need them apart.
Result<ByteBuffer> download_update(const AvailableUpdate& update);
Result<void> verify_update(const AvailableUpdate& update, const ByteBuffer& package);

}  // namespace moravel::updater
