// moravel-package-kind set <executable> <deb|rpm|appimage|msi|nsis|unknown>
// moravel-package-kind get <executable>
//
// "set" overwrites the three letters that end the package-kind marker, in place (the file keeps
// its mode), then reads the marker back; both commands print the kind the file now carries, read
// with the same function the updater uses on its own marker.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "updater/package_kind.hpp"

namespace {

using moravel::updater::PackageKind;
namespace updater = moravel::updater;

int usage() {
  std::fputs(
      "usage: moravel-package-kind set <executable> <deb|rpm|appimage|msi|nsis|unknown>\n"
      "       moravel-package-kind get <executable>\n",
      stderr);
  return 2;
}

std::optional<std::string> read_file(const char* path) {
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  char chunk[65536];
  ssize_t count = 0;
  while ((count = ::read(fd, chunk, sizeof chunk)) != 0) {
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      int error = errno;
      ::close(fd);
      errno = error;
      return std::nullopt;
    }
    bytes.append(chunk, static_cast<std::size_t>(count));
  }
  ::close(fd);
  return bytes;
}

// The only marker in the file, or nothing (with a message) when there is none or more than one.
std::optional<std::size_t> locate_marker(const char* path, const std::string& bytes) {
  auto offsets = updater::find_package_kind_markers(bytes);
  if (offsets.size() == 1) return offsets.front();
  std::fprintf(stderr, "moravel-package-kind: %s: %s\n", path,
               offsets.empty() ? "no package-kind marker found" : "more than one package-kind marker found");
  return std::nullopt;
}

std::string_view kind_name(PackageKind kind) { return updater::installer_name(kind).value_or("unknown"); }

// Reads the marker of `path` back and prints its kind.
int report(const char* path) {
  auto bytes = read_file(path);
  if (!bytes) {
    std::fprintf(stderr, "moravel-package-kind: cannot read %s: %s\n", path, std::strerror(errno));
    return 1;
  }
  auto offset = locate_marker(path, *bytes);
  if (!offset) return 1;
  PackageKind kind =
      updater::package_kind_from_marker(std::string_view(*bytes).substr(*offset, updater::package_kind_marker_size));
  std::printf("%.*s\n", static_cast<int>(kind_name(kind).size()), kind_name(kind).data());
  return 0;
}

int set(const char* path, std::string_view name) {
  std::optional<PackageKind> kind = name == "unknown" ? std::optional<PackageKind>(PackageKind::Unknown)
                                                      : updater::package_kind_from_installer_name(name);
  if (!kind) return usage();
  auto bytes = read_file(path);
  if (!bytes) {
    std::fprintf(stderr, "moravel-package-kind: cannot read %s: %s\n", path, std::strerror(errno));
    return 1;
  }
  auto offset = locate_marker(path, *bytes);
  if (!offset) return 1;
  std::string_view suffix = updater::marker_suffix(*kind);
  int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  auto at = static_cast<off_t>(*offset + updater::package_kind_marker_prefix.size());
  bool written = fd >= 0 && ::pwrite(fd, suffix.data(), suffix.size(), at) == static_cast<ssize_t>(suffix.size());
  int error = errno;
  if (fd >= 0 && ::close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  if (!written) {
    std::fprintf(stderr, "moravel-package-kind: cannot write %s: %s\n", path, std::strerror(error));
    return 1;
  }
  return report(path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string_view(argv[1]) == "set") return set(argv[2], argv[3]);
  if (argc == 3 && std::string_view(argv[1]) == "get") return report(argv[2]);
  return usage();
}
