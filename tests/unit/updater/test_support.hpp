#pragma once
// Helpers for the updater tests: temporary trees, environment overrides, external commands,
// minisign keys made at test time, a local HTTPS release server and a log recorder.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "logging/log.hpp"

namespace moravel::updater::test {

namespace fs = std::filesystem;

// A fresh directory under /tmp, removed with its contents at the end.
class TempTree {
 public:
  TempTree();
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;
  [[nodiscard]] const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

// Sets (or, with nullopt, unsets) an environment variable until the end of the scope.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

void write_file(const fs::path& path, const std::string& bytes);
// The bytes of a program that passes for an AppImage: an ELF header with the type-2 magic,
// then `body`.
std::string appimage_bytes(const std::string& body);
std::string read_file(const fs::path& path);
std::vector<std::uint8_t> bytes_of(const std::string& text);

struct CommandResult {
  int exit_code = -1;
  std::string output;  // standard output and error together
};
// Runs argv (PATH lookup) with standard input from /dev/null.
CommandResult run_command(const std::vector<std::string>& argv);

// A minisign key pair generated with the real minisign tool (no password).
class MinisignKeys {
 public:
  explicit MinisignKeys(const fs::path& dir);
  // Signs `file` (prehashed by default, legacy with `legacy`) and returns the signature file's text.
  [[nodiscard]] std::string sign(const fs::path& file, bool legacy = false,
                                 const std::string& trusted_comment = "timestamp:1 file:package") const;
  [[nodiscard]] std::string public_key_text() const;
  [[nodiscard]] std::string public_key_base64() const;
  [[nodiscard]] const fs::path& public_key_file() const { return public_key_; }

 private:
  fs::path public_key_;
  fs::path secret_key_;
};

// A self-signed certificate for the name localhost (not for the address 127.0.0.1), made with openssl.
struct TestCertificate {
  fs::path certificate;
  fs::path key;
};
TestCertificate make_certificate(const fs::path& dir);

// tests/unit/updater/release_server.py on 127.0.0.1 at an ephemeral port, serving root().
class ReleaseServer {
 public:
  ReleaseServer();
  ~ReleaseServer();
  ReleaseServer(const ReleaseServer&) = delete;
  ReleaseServer& operator=(const ReleaseServer&) = delete;

  [[nodiscard]] std::string url(const std::string& path) const;  // https://localhost:PORT/...
  [[nodiscard]] std::string ip_url(
      const std::string& path) const;  // https://127.0.0.1:PORT/..., not in the certificate
  [[nodiscard]] int port() const { return port_; }
  [[nodiscard]] const fs::path& root() const { return root_; }
  [[nodiscard]] const fs::path& certificate() const { return certificate_.certificate; }
  // The certificate's PEM text, for UpdaterConfig::extra_trusted_pem.
  [[nodiscard]] std::string certificate_pem() const { return read_file(certificate_.certificate); }
  // Adds a file to serve; `status` other than 200 is written beside it.
  void serve(const std::string& path, const std::string& body, int status = 200) const;
  void serve_status(const std::string& path, int status) const;
  // Answers 302 to `location`.
  void serve_redirect(const std::string& path, const std::string& location) const;
  // Reads the request, then sends nothing for `seconds`.
  void serve_stall(const std::string& path, int seconds) const;
  // Answers 200 with a body that never ends.
  void serve_endless(const std::string& path) const;
  // The requests seen so far, one JSON text each.
  [[nodiscard]] std::vector<std::string> requests() const;

 private:
  TempTree tree_;
  fs::path root_;
  TestCertificate certificate_;
  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  int port_ = 0;
};

// A port on 127.0.0.1 where nothing listens.
int unused_port();

// A port on 127.0.0.1 that takes connections (the kernel completes them) and never says a word:
// a TLS handshake with it never ends.
class SilentListener {
 public:
  SilentListener();
  ~SilentListener();
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;
  [[nodiscard]] int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

struct LoggedLine {
  log::Level level;
  std::string target;
  std::string message;
};

// Receives every record (DEBUG and above) while it exists.
class LogRecorder : public log::Sink {
 public:
  LogRecorder();
  ~LogRecorder() override;
  void write(const log::Record& record) noexcept override;
  [[nodiscard]] std::vector<LoggedLine> lines() const;
  [[nodiscard]] bool contains(log::Level level, const std::string& message) const;

 private:
  // Records arrive from every thread that checks at once.
  mutable std::mutex mutex_;
  std::vector<LoggedLine> lines_;
};

}  // namespace moravel::updater::test
