/*
 * Implements the updater test helpers. External programs run through run_command, which forks,
 * gathers standard output and error from one pipe and waits for the exit code. ReleaseServer
 * starts a Python HTTPS server as a child, learns its port from the first line the child prints,
 * and steers its answers through files under root(): the body at the request path plus .status,
 * .location, .stall and .endless files beside it. LogRecorder collects records under a mutex while
 * installed.
 */
#include "test_support.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "updater/base64.hpp"

namespace moravel::updater::test {

TempTree::TempTree() {
  char pattern[] = "/tmp/moravel-updater-test-XXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempTree::~TempTree() {
  std::error_code ignored;
  // A test may have left read-only directories behind; make them writable again first.
  for (auto it = fs::recursive_directory_iterator(path_, ignored); it != fs::recursive_directory_iterator(); ++it) {
    // Every call takes an error_code so the destructor never throws; owner_all is added, keeping
    // the other permission bits.
    if (it->is_directory(ignored)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(path_, ignored);
}

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
  // The old value is saved before any change so the destructor can restore it, or unset the name
  // if it had none; nested overrides of one name unwind correctly when destroyed in reverse order.
  if (const char* old = std::getenv(name_.c_str())) previous_ = old;
  if (value) {
    ::setenv(name_.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

ScopedEnv::~ScopedEnv() {
  if (previous_) {
    ::setenv(name_.c_str(), previous_->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

CommandResult run_command(const std::vector<std::string>& argv) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  // In the child, standard input reads /dev/null and standard output and error share the pipe's
  // write end, so their text interleaves in one string; 127 is the exit code when execvp fails.
  if (pid == 0) {
    int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    close(fds[0]);
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  // The parent must close its copy of the write end, or read would never see end of file; reading
  // to the end before waitpid keeps the child from blocking on a full pipe.
  close(fds[1]);
  CommandResult result;
  char buffer[4096];
  ssize_t count = 0;
  while ((count = read(fds[0], buffer, sizeof buffer)) > 0)
    result.output.append(buffer, static_cast<std::size_t>(count));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by a signal reports -1.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

MinisignKeys::MinisignKeys(const fs::path& dir) : public_key_(dir / "test.pub"), secret_key_(dir / "test.key") {
  auto made = run_command({"minisign", "-G", "-W", "-p", public_key_.string(), "-s", secret_key_.string()});
  if (made.exit_code != 0) throw std::runtime_error("minisign -G failed: " + made.output);
}

std::string MinisignKeys::sign(const fs::path& file, bool legacy, const std::string& trusted_comment) const {
  fs::path signature = file.string() + ".minisig";
  std::vector<std::string> argv = {"minisign", "-S",           "-s", secret_key_.string(),
                                   "-m",       file.string(),  "-x", signature.string(),
                                   "-t",       trusted_comment};
  if (legacy) argv.insert(argv.begin() + 2, "-l");
  auto signed_ = run_command(argv);
  if (signed_.exit_code != 0) throw std::runtime_error("minisign -S failed: " + signed_.output);
  return read_file(signature);
}

std::string MinisignKeys::public_key_text() const { return read_file(public_key_); }
std::string MinisignKeys::public_key_base64() const { return base64_encode(public_key_text()); }

TestCertificate make_certificate(const fs::path& dir) {
  TestCertificate made{dir / "cert.pem", dir / "key.pem"};
  // A P-256 key without a passphrase, valid for two days, whose subjectAltName covers only
  // DNS:localhost.
  auto result = run_command({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                             "-nodes", "-keyout", made.key.string(), "-out", made.certificate.string(), "-days", "2",
                             "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost"});
  if (result.exit_code != 0) throw std::runtime_error("openssl req failed: " + result.output);
  return made;
}

// root_ can be built from tree_ because tree_ is declared first and so already exists.
ReleaseServer::ReleaseServer() : root_(tree_ / "root") {
  fs::create_directories(root_);
  certificate_ = make_certificate(tree_.path());
  int in[2];
  int out[2];
  // O_CLOEXEC keeps these pipe ends out of other programs the tests start; dup2 clears the flag on
  // descriptors 0 and 1, so the server still keeps them.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  pid_ = fork();
  if (pid_ == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    execl(MORAVEL_TEST_PYTHON, MORAVEL_TEST_PYTHON, MORAVEL_TEST_RELEASE_SERVER, root_.c_str(),
          certificate_.certificate.c_str(), certificate_.key.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  stdin_fd_ = in[1];
  std::string line;
  char c = 0;
  while (read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
  close(out[0]);
  // atoi gives 0 for an empty or non-numeric first line, as when the child exits before printing
  // its port, and that is taken as failure.
  port_ = std::atoi(line.c_str());
  if (port_ <= 0) throw std::runtime_error("the release server did not start");
}

ReleaseServer::~ReleaseServer() {
  close(stdin_fd_);  // the server exits when its standard input closes
  // SIGTERM covers a server that does not exit on its own, and waitpid reaps the child.
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
}

std::string ReleaseServer::url(const std::string& path) const {
  return "https://localhost:" + std::to_string(port_) + path;
}

std::string ReleaseServer::ip_url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + path;
}

void ReleaseServer::serve(const std::string& path, const std::string& body, int status) const {
  // The leading '/' is dropped because appending an absolute path would replace root_:
  // "/v1/app.json" becomes root/v1/app.json, with a status in root/v1/app.json.status.
  fs::path local = root_ / path.substr(1);
  fs::create_directories(local.parent_path());
  write_file(local, body);
  if (status != 200) serve_status(path, status);
}

void ReleaseServer::serve_status(const std::string& path, int status) const {
  fs::path local = root_ / path.substr(1);
  fs::create_directories(local.parent_path());
  write_file(local.string() + ".status", std::to_string(status));
}

void ReleaseServer::serve_redirect(const std::string& path, const std::string& location) const {
  fs::path local = root_ / path.substr(1);
  fs::create_directories(local.parent_path());
  write_file(local.string() + ".location", location);
}

void ReleaseServer::serve_stall(const std::string& path, int seconds) const {
  fs::path local = root_ / path.substr(1);
  fs::create_directories(local.parent_path());
  write_file(local.string() + ".stall", std::to_string(seconds));
}

void ReleaseServer::serve_endless(const std::string& path) const {
  fs::path local = root_ / path.substr(1);
  fs::create_directories(local.parent_path());
  write_file(local.string() + ".endless", "");
}

std::string appimage_bytes(const std::string& body) {
  // The explicit length of 16 keeps the NUL bytes, where a constructor from a plain C string would
  // stop; the literal is split so following letters are not read as more hex digits of an escape.
  std::string head(
      "\x7f"
      "ELF\x02\x01\x01\x00"
      "AI\x02\x00\x00\x00\x00\x00",
      16);
  return head + body;
}

std::vector<std::string> ReleaseServer::requests() const {
  std::vector<std::string> lines;
  std::istringstream in(read_file(root_ / "requests.log"));
  // One line per request; a requests.log that cannot be opened reads as empty and gives no lines.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Binding port 0, left zero by the value-initialised sockaddr_in, lets the kernel choose a free
// loopback port, read back with getsockname; closing the socket leaves nothing listening there.
int unused_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

SilentListener::SilentListener() : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The first failing step stops the chain and throws; the backlog of 16 lets the kernel complete
  // connections that are never accepted.
  if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd_, 16) != 0 ||
      getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("could not listen on 127.0.0.1");
  }
  port_ = ntohs(address.sin_port);
}

SilentListener::~SilentListener() { close(fd_); }

// Installing at Debug routes every record at that level and above to write(); the destructor
// installs no sink, with level Off.
LogRecorder::LogRecorder() { log::install(this, log::Level::Debug); }
LogRecorder::~LogRecorder() { log::install(nullptr, log::Level::Off); }

void LogRecorder::write(const log::Record& record) noexcept {
  std::lock_guard lock(mutex_);
  // Target and message are copied into owned strings so the lines outlive the record.
  lines_.push_back(LoggedLine{record.level, std::string(record.target), std::string(record.message)});
}

std::vector<LoggedLine> LogRecorder::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

bool LogRecorder::contains(log::Level level, const std::string& message) const {
  std::lock_guard lock(mutex_);
  for (const auto& line : lines_) {
    // Only records whose target is "moravel_updater" count, with an exact match of level and
    // message.
    if (line.level == level && line.message == message && line.target == "moravel_updater") return true;
  }
  return false;
}

}  // namespace moravel::updater::test
