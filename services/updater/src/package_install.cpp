/*
 * Installs a downloaded .deb or .rpm package. install_system_package checks the file's leading
 * magic bytes against the requested kind, then has stage_package write it into a fresh temporary
 * directory. run_package_manager then runs dpkg -i or rpm -U, escalating privilege step by step:
 * pkexec first, then sudo -S fed a password from a graphical prompt, then plain sudo on the
 * inherited terminal. The staged directory is held in the StagedPackage until
 * install_system_package returns, so the file exists for the whole install.
 */
#include "updater/install.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "logging/log.hpp"
#include "platform/unique.hpp"
#include "updater/log_target.hpp"
#include "updater/os_error.hpp"
#include "updater/password_prompt.hpp"
#include "updater/process.hpp"
#include "updater/temp_dir.hpp"

namespace moravel::updater {
namespace {

struct PackageManager {
  std::string_view extension;  // "deb" or "rpm"
  std::string program;         // dpkg's or rpm's absolute path
  std::string option;          // "-i" or "-U"
};

bool is_deb(const std::uint8_t* data, std::size_t size) {
  static constexpr char magic[] = "!<arch>\ndebian-binary";  // 21 bytes
  return size >= 21 && std::memcmp(data, magic, 21) == 0;
}

bool is_rpm(const std::uint8_t* data, std::size_t size) {
  static constexpr std::uint8_t magic[] = {0xED, 0xAB, 0xEE, 0xDB};
  return size >= 97 && std::memcmp(data, magic, sizeof magic) == 0;
}

Result<void> write_new_file(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size) {
  // O_EXCL makes creation fail if the path already exists, so no existing file is overwritten;
  // O_CLOEXEC keeps the descriptor out of spawned programs.
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  if (!fd) return os_error(errno);
  std::size_t written = 0;
  // write may store fewer bytes than asked, so it loops until everything is written and retries
  // after EINTR.
  while (written < size) {
    ssize_t count = ::write(fd.get(), data + written, size - written);
    if (count < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    written += static_cast<std::size_t>(count);
  }
  // The close result is checked because a delayed write error can surface only there.
  if (const int error = fd.close(); error != 0) return os_error(error);
  return {};
}

// The first candidate in which both the directory and the package file can be made.
struct StagedPackage {
  TempDir dir;
  std::filesystem::path file;
};

std::optional<StagedPackage> stage_package(const std::uint8_t* data, std::size_t size, std::string_view extension,
                                           const std::filesystem::path& extract_path) {
  std::string prefix = "moravel-update-" + std::string(extension) + "-";
  // Empty candidates and failed attempts are skipped. nullopt comes back only when every candidate
  // fails, and the caller then reports a directory error even if the file write was what failed.
  for (const auto& candidate : temp_dir_candidates(extract_path)) {
    if (!candidate) continue;
    auto dir = TempDir::create_in(*candidate, prefix);
    if (!dir) continue;
    std::filesystem::path file = dir->path() / ("package." + std::string(extension));
    if (!write_new_file(file, data, size)) continue;  // the TempDir removes the attempt
    return StagedPackage{std::move(*dir), std::move(file)};
  }
  return std::nullopt;
}

Result<void> run_package_manager(const PackageManager& manager, const std::string& package,
                                 const SystemPrograms& programs) {
  std::vector<std::string> command = {manager.program, manager.option, package};

  std::vector<std::string> pkexec = {programs.pkexec.string()};
  pkexec.insert(pkexec.end(), command.begin(), command.end());
  // A failure to start pkexec, or a nonzero exit, falls through to the next method instead of
  // failing.
  if (auto status = run_inherited(pkexec); status && status->success()) {
    log::debug(log_target, "installed {} with pkexec", package);
    return {};
  }

  // Tried only when a prompt returned a password; without one the code goes straight to plain
  // sudo.
  if (auto password = ask_password()) {
    std::vector<std::string> sudo_stdin = {programs.sudo.string(), "-S"};
    sudo_stdin.insert(sudo_stdin.end(), command.begin(), command.end());
    // One extra byte leaves room for the newline that ends the password on sudo's standard input.
    SecretBuffer input(password->size() + 1);
    input.append(password->view());
    input.append("\n");
    // An error running sudo -S, as opposed to a nonzero exit, ends the install without trying
    // plain sudo.
    auto status = MORAVEL_TRY(run_with_input(sudo_stdin, input));
    if (status.success()) {
      log::debug(log_target, "installed {} with GUI sudo", package);
      return {};
    }
  }

  std::vector<std::string> sudo = {programs.sudo.string()};
  sudo.insert(sudo.end(), command.begin(), command.end());
  auto status = MORAVEL_TRY(run_inherited(sudo));
  if (status.success()) {
    log::debug(log_target, "installed {} with sudo", package);
    return {};
  }
  return fail("Failed to install package");
}

}  // namespace

Result<void> install_system_package(const std::uint8_t* data, std::size_t size, PackageKind kind,
                                    const std::filesystem::path& extract_path, const SystemPrograms& programs) {
  bool deb = kind == PackageKind::Deb;
  if (deb && !is_deb(data, size)) {
    log::warn(log_target, "update is not a valid deb package");
    return fail("invalid updater binary format");
  }
  if (!deb && !is_rpm(data, size)) return fail("invalid updater binary format");

  PackageManager manager =
      deb ? PackageManager{"deb", programs.dpkg.string(), "-i"} : PackageManager{"rpm", programs.rpm.string(), "-U"};
  auto staged = stage_package(data, size, manager.extension, extract_path);
  if (!staged) return fail("failed to create temporary directory");
  return run_package_manager(manager, staged->file.string(), programs);
}

}  // namespace moravel::updater
