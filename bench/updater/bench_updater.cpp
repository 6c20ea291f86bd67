// bench_updater: the updater's package verification side by side with `minisign -V`, and the
// peak memory of downloading and verifying a package.
//
//   bench_updater run                 the whole benchmark (sizes and counts from the environment:
//                                     MORAVEL_BENCH_SIZE_MIB, default 256; MORAVEL_BENCH_RUNS,
//                                     default 5 of each, alternated)
//   bench_updater verify PKG SIG PUB  one verification as the updater does it on a package in
//                                     memory (file mapped, Base64 forms decoded, minisign checks)
//   bench_updater download-verify URL SIG PUB CERT
//                                     one download into memory plus verification
//   bench_updater manifests           only the manifest part of `run`: reading a 1 MiB ordinary
//                                     manifest side by side with 1 MiB adversarial ones
//   bench_updater read-manifest SHAPE one reading of a generated 1 MiB manifest
//
// Every measured operation runs in a child process, so that wall time and peak RSS (wait4) are
// measured the same way for both sides.
#include <fcntl.h>
#include <signal.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "updater/base64.hpp"
#include "updater/download.hpp"
#include "updater/json_document.hpp"
#include "updater/manifest.hpp"
#include "updater/minisign.hpp"
#include "updater/updater.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace moravel::updater;

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Maps the package file into memory (read-only, populated up front): the bytes then sit in
// memory as a downloaded package does, without a copy that the updater itself would not make.
class MappedFile {
 public:
  explicit MappedFile(const char* path) {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && info.st_size > 0) {
      size_ = static_cast<std::size_t>(info.st_size);
      void* mapped = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
      data_ = mapped == MAP_FAILED ? nullptr : static_cast<const std::uint8_t*>(mapped);
    }
    ::close(fd);
  }
  ~MappedFile() {
    if (data_ != nullptr) ::munmap(const_cast<std::uint8_t*>(data_), size_);
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  [[nodiscard]] const std::uint8_t* data() const { return data_; }
  [[nodiscard]] std::size_t size() const { return size_; }

 private:
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

int verify_command(const char* package_path, const char* signature_path, const char* key_path) {
  MappedFile package(package_path);
  if (package.data() == nullptr) {
    std::fprintf(stderr, "cannot map %s\n", package_path);
    return 1;
  }
  auto started = Clock::now();
  auto verified = verify_package_signature(package.data(), package.size(), base64_encode(read_text(signature_path)),
                                           base64_encode(read_text(key_path)));
  double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  if (!verified) {
    std::fprintf(stderr, "%s\n", verified.error().message.c_str());
    return 1;
  }
  std::printf("%.6f\n", seconds);  // verification alone, without bringing the file into memory
  return 0;
}

int download_verify_command(const char* url, const char* signature_path, const char* key_path,
                            const char* certificate_path) {
  TransportOptions transport;
  transport.extra_trusted_pem = read_text(certificate_path);
  auto package = download_package(url, transport, {});
  if (!package) {
    std::fprintf(stderr, "%s\n", package.error().message.c_str());
    return 1;
  }
  auto verified = verify_package_signature(package->data(), package->size(), base64_encode(read_text(signature_path)),
                                           base64_encode(read_text(key_path)));
  if (!verified) {
    std::fprintf(stderr, "%s\n", verified.error().message.c_str());
    return 1;
  }
  std::printf("%zu\n", package->size());
  return 0;
}

// A manifest of just under max_manifest_size bytes in one of these shapes:
//   ordinary    the platform form with many entries, as a release server could serve it
//   deep        blocks nested as deep as the reader allows, one after the other, in an unknown field
//   keys        one object with as many distinct keys as fit
//   repeated    many small objects, each giving its key twice
std::string make_manifest(const std::string& shape) {
  const std::size_t limit = max_manifest_size - 64;
  std::string text = "{\"version\":\"1.0.0\",";
  if (shape == "ordinary") {
    text += "\"platforms\":{";
    for (int i = 0; text.size() < limit - 300; ++i) {
      text += fmt::format(
          "\"linux-x86_64-{}\":{{\"url\":\"https://releases.example/desktop/{}/Moravel.AppImage\","
          "\"signature\":\"{}\"}},",
          i, i, std::string(120, 'S'));
    }
    text += "\"linux-x86_64\":{\"url\":\"https://releases.example/p\",\"signature\":\"s\"}}}";
  } else if (shape == "deep") {
    const std::size_t depth = max_json_depth - 2;  // under the root object and the outer array
    text += "\"extra\":[";
    while (text.size() < limit - 2 * depth - 2) text += std::string(depth, '[') + std::string(depth, ']') + ",";
    text += "0],\"url\":\"https://releases.example/p\",\"signature\":\"s\"}";
  } else if (shape == "keys") {
    text += "\"extra\":{";
    for (int i = 0; text.size() < limit; ++i) text += fmt::format("\"{}\":0,", i);
    text += "\"\":0},\"url\":\"https://releases.example/p\",\"signature\":\"s\"}";
  } else if (shape == "repeated") {
    text += "\"extra\":[";
    while (text.size() < limit) text += "{\"a\":0,\"a\":0},";
    text += "0],\"url\":\"https://releases.example/p\",\"signature\":\"s\"}";
  }
  return text;
}

const std::vector<std::string> manifest_shapes = {"ordinary", "deep", "keys", "repeated"};

// Prints the seconds that reading (parse + manifest) took; the text is made before the clock starts.
int read_manifest_command(const std::string& shape) {
  std::string text = make_manifest(shape);
  if (text.size() > max_manifest_size) return 1;
  auto started = Clock::now();
  auto document = parse_json_document(text);
  if (!document) {
    std::fprintf(stderr, "%s\n", document.error().message.c_str());
    return 1;
  }
  auto manifest = read_update_manifest(*document);
  double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  if (!manifest) {
    std::fprintf(stderr, "%s\n", manifest.error().message.c_str());
    return 1;
  }
  std::printf("%.6f %zu\n", seconds, text.size());
  return 0;
}

struct ChildRun {
  bool ok = false;
  double seconds = 0;
  long max_rss_kib = 0;
  std::string output;
};

// Runs argv with standard output captured; wall time from spawn to exit, peak RSS from wait4.
ChildRun run_child(const std::vector<std::string>& argv) {
  int fds[2];
  ChildRun run;
  if (::pipe2(fds, O_CLOEXEC) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  auto started = Clock::now();
  int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (spawned != 0) {
    ::close(fds[0]);
    return run;
  }
  char buffer[4096];
  for (ssize_t count; (count = ::read(fds[0], buffer, sizeof buffer)) > 0;) {
    run.output.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(fds[0]);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  run.seconds = std::chrono::duration<double>(Clock::now() - started).count();
  run.max_rss_kib = usage.ru_maxrss;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::size_t env_number(const char* name, std::size_t fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && std::atol(value) > 0 ? static_cast<std::size_t>(std::atol(value)) : fallback;
}

void require(bool condition, const std::string& what) {
  if (!condition) {
    std::fprintf(stderr, "bench_updater: %s\n", what.c_str());
    std::exit(1);
  }
}

bool run_quietly(const std::vector<std::string>& argv) { return run_child(argv).ok; }

// A release server on loopback serving `root`; stopped by closing its standard input.
struct Server {
  pid_t pid = -1;
  int stdin_fd = -1;
  int port = 0;
};

Server start_server(const fs::path& root, const fs::path& certificate, const fs::path& key) {
  int in[2];
  int out[2];
  require(::pipe2(in, O_CLOEXEC) == 0 && ::pipe2(out, O_CLOEXEC) == 0, "pipe failed");
  Server server;
  server.pid = ::fork();
  if (server.pid == 0) {
    ::dup2(in[0], STDIN_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    ::execl(MORAVEL_BENCH_PYTHON, MORAVEL_BENCH_PYTHON, MORAVEL_BENCH_RELEASE_SERVER, root.c_str(), certificate.c_str(),
            key.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  server.stdin_fd = in[1];
  std::string line;
  char c = 0;
  while (::read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
  ::close(out[0]);
  server.port = std::atoi(line.c_str());
  require(server.port > 0, "the release server did not start");
  return server;
}

void stop_server(const Server& server) {
  ::close(server.stdin_fd);
  ::kill(server.pid, SIGTERM);
  ::waitpid(server.pid, nullptr, 0);
}

// Reading each shape in a process of its own, shapes alternated run by run; medians side by side.
void run_manifest_benchmark(const char* self, std::size_t runs) {
  std::vector<std::vector<double>> times(manifest_shapes.size());
  std::vector<std::vector<double>> rss(manifest_shapes.size());
  std::vector<std::size_t> sizes(manifest_shapes.size());
  for (std::size_t i = 0; i < runs; ++i) {
    for (std::size_t k = 0; k < manifest_shapes.size(); ++k) {
      std::size_t shape = (k + i) % manifest_shapes.size();  // rotate the order
      ChildRun run = run_child({self, "read-manifest", manifest_shapes[shape]});
      require(run.ok, "reading the " + manifest_shapes[shape] + " manifest failed");
      times[shape].push_back(std::atof(run.output.c_str()));
      rss[shape].push_back(static_cast<double>(run.max_rss_kib));
      sizes[shape] = std::strtoull(run.output.c_str() + run.output.find(' ') + 1, nullptr, 10);
    }
  }
  std::printf("\nreading a manifest of just under %zu bytes (parse + manifest; %zu runs each, medians)\n",
              max_manifest_size, runs);
  const double base_time = median(times[0]);
  const double base_rss = median(rss[0]);
  for (std::size_t k = 0; k < manifest_shapes.size(); ++k) {
    std::printf("  %-9s %8zu bytes  time %8.2f ms (%5.2f x ordinary)  peak RSS %7.1f MiB (%5.2f x ordinary)\n",
                manifest_shapes[k].c_str(), sizes[k], median(times[k]) * 1000, median(times[k]) / base_time,
                median(rss[k]) / 1024, median(rss[k]) / base_rss);
  }
}

int run_benchmark(const char* self) {
  const std::size_t size_mib = env_number("MORAVEL_BENCH_SIZE_MIB", 256);
  const std::size_t runs = env_number("MORAVEL_BENCH_RUNS", 5);
  const std::size_t size = size_mib << 20;
  char pattern[] = "/tmp/moravel-bench-updater-XXXXXX";
  require(::mkdtemp(pattern) != nullptr, "mkdtemp failed");
  fs::path dir = pattern;
  fs::create_directories(dir / "root");
  fs::path package = dir / "root" / "Moravel.AppImage";
  fs::path signature = dir / "Moravel.AppImage.minisig";
  fs::path pub = dir / "key.pub";

  run_manifest_benchmark(self, std::max<std::size_t>(runs, 7));
  std::printf("\npackage: %zu MiB of random bytes, prehashed minisign signature; %zu runs of each, alternated\n",
              size_mib, runs);
  {
    require(sodium_init() >= 0, "sodium_init failed");
    std::vector<unsigned char> chunk(1 << 20);
    std::ofstream out(package, std::ios::binary);
    for (std::size_t written = 0; written < size; written += chunk.size()) {
      randombytes_buf(chunk.data(), chunk.size());
      out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
    }
  }
  require(run_quietly({"minisign", "-G", "-W", "-p", pub.string(), "-s", (dir / "key.sec").string()}),
          "minisign -G failed");
  require(run_quietly({"minisign", "-S", "-s", (dir / "key.sec").string(), "-m", package.string(), "-x",
                       signature.string(), "-t", "bench"}),
          "minisign -S failed");
  require(read_text(signature).find("\n") != std::string::npos, "no signature written");

  const std::vector<std::string> ours = {self, "verify", package.string(), signature.string(), pub.string()};
  const std::vector<std::string> theirs = {
      "minisign", "-V", "-q", "-p", pub.string(), "-m", package.string(), "-x", signature.string()};
  // One unmeasured run of each brings the package into the page cache for both.
  require(run_child(ours).ok, "our verification failed");
  require(run_child(theirs).ok, "minisign -V failed");

  std::vector<double> our_times, their_times, our_verify_only;
  long our_rss = 0, their_rss = 0;
  for (std::size_t i = 0; i < runs; ++i) {
    for (int side = 0; side < 2; ++side) {
      // Alternate which side goes first, so that neither always follows the other.
      bool ours_now = (side == 0) == (i % 2 == 0);
      ChildRun run = run_child(ours_now ? ours : theirs);
      require(run.ok, ours_now ? "our verification failed" : "minisign -V failed");
      (ours_now ? our_times : their_times).push_back(run.seconds);
      (ours_now ? our_rss : their_rss) = std::max(ours_now ? our_rss : their_rss, run.max_rss_kib);
      if (ours_now) our_verify_only.push_back(std::atof(run.output.c_str()));
    }
  }
  double ours_median = median(our_times);
  double theirs_median = median(their_times);
  std::printf("\nverification of the %zu MiB package (wall time of a process that reads and verifies it)\n", size_mib);
  std::printf("  ours (mapped into memory + verify): median %.3f s  [verify alone: median %.3f s]  peak RSS %ld MiB\n",
              ours_median, median(our_verify_only), our_rss / 1024);
  std::printf("  minisign -V:                      median %.3f s  peak RSS %ld MiB\n", theirs_median, their_rss / 1024);
  std::printf("  ratio ours / minisign: %.3f (target <= 1.0: %s)\n", ours_median / theirs_median,
              ours_median <= theirs_median ? "met" : "NOT met");

  // Download from a local HTTPS server, then verify.
  fs::path certificate = dir / "cert.pem";
  fs::path key = dir / "key.pem";
  require(run_quietly({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                       "-keyout", key.string(), "-out", certificate.string(), "-days", "1", "-subj", "/CN=localhost",
                       "-addext", "subjectAltName=DNS:localhost"}),
          "openssl req failed");
  ::setenv("NO_PROXY", "localhost", 1);
  ::setenv("no_proxy", "localhost", 1);
  Server server = start_server(dir / "root", certificate, key);
  std::string url = fmt::format("https://localhost:{}/Moravel.AppImage", server.port);
  std::vector<double> download_times;
  long download_rss = 0;
  for (std::size_t i = 0; i < runs; ++i) {
    ChildRun run = run_child({self, "download-verify", url, signature.string(), pub.string(), certificate.string()});
    require(run.ok && std::strtoull(run.output.c_str(), nullptr, 10) == size, "download and verification failed");
    download_times.push_back(run.seconds);
    download_rss = std::max(download_rss, run.max_rss_kib);
  }
  stop_server(server);
  double rss_ratio = static_cast<double>(download_rss) * 1024 / static_cast<double>(size);
  std::printf("\ndownload over HTTPS from 127.0.0.1 + verification\n");
  std::printf("  median %.3f s, peak RSS %ld MiB = %.3f x the package (target <= 1.5: %s)\n", median(download_times),
              download_rss / 1024, rss_ratio, rss_ratio <= 1.5 ? "met" : "NOT met");

  fs::remove_all(dir);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "run") return run_benchmark(argv[0]);
  if (argc == 2 && std::string(argv[1]) == "manifests") {
    run_manifest_benchmark(argv[0], env_number("MORAVEL_BENCH_RUNS", 7));
    return 0;
  }
  if (argc == 3 && std::string(argv[1]) == "read-manifest") return read_manifest_command(argv[2]);
  if (argc == 5 && std::string(argv[1]) == "verify") return verify_command(argv[2], argv[3], argv[4]);
  if (argc == 6 && std::string(argv[1]) == "download-verify") {
    return download_verify_command(argv[2], argv[3], argv[4], argv[5]);
  }
  std::fprintf(stderr,
               "usage: bench_updater run | manifests | read-manifest SHAPE | verify PKG SIG PUB | "
               "download-verify URL SIG PUB CERT\n");
  return 2;
}
