// One quit during stalled update checks, in a process of its own: the workers the shell
// registers start two checks against a release server that has read the request and says
// nothing more; once the server has both requests, the final exit's update work runs and the
// process ends through exit(), so that static destructors and the libraries' exit handlers run
// (under whatever sanitizer the build carries) while it tears down.
//
// usage: update_quit_probe MANIFEST-URL CERTIFICATE REQUEST-LOG
// With "-" for REQUEST-LOG (a server that never completes the TLS handshake, so it logs nothing)
// the quit comes a second after the checks start, which is ample for them to be connecting.
// exit status: 0 the checks ended before the teardown; 2 bad arguments; 3 a worker was still
// busy when the exit's wait ran out; 4 the requests never reached the server.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "lib/run.hpp"
#include "platform/application.hpp"
#include "update/update_check.hpp"
#include "updater/config.hpp"

namespace {

using namespace std::chrono_literals;

std::string read_file(const char* path) {
  std::string text;
  if (std::FILE* file = std::fopen(path, "rb")) {
    char buffer[4096];
    while (std::size_t count = std::fread(buffer, 1, sizeof buffer, file)) text.append(buffer, count);
    std::fclose(file);
  }
  return text;
}

std::size_t count_lines(const char* path) {
  const std::string text = read_file(path);
  std::size_t lines = 0;
  for (char c : text) lines += c == '\n';
  return lines;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  // GIO's proxy resolvers read the desktop's settings: an empty store of our own, never the
  // machine's, and no settings daemon on a bus.
  ::setenv("GSETTINGS_BACKEND", "memory", 1);
  constexpr std::size_t checks = 2;  // as many as there are update workers

  moravel::platform::Application application(moravel::platform::LaunchInfo{}, "moravel-test");
  moravel::updater::UpdaterConfig config;
  config.endpoints = {argv[1]};
  config.pubkey = "UldRMTIz";
  config.extra_trusted_pem = read_file(argv[2]);
  application.add_service(std::make_shared<moravel::updater::UpdaterConfig>(config));
  moravel::register_workers(application);
  const moravel::platform::AppHandle app = application.handle();

  for (std::size_t i = 0; i < checks; ++i) moravel::start_update_check(app, false);
  const bool logged = std::string(argv[3]) != "-";
  if (!logged) std::this_thread::sleep_for(1s);
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  while (logged && count_lines(argv[3]) < checks) {
    if (std::chrono::steady_clock::now() > deadline) return 4;
    std::this_thread::sleep_for(10ms);
  }

  // What the application's exit work does for the update workers.
  if (!app.service<moravel::UpdateRuntime>()->shut_down(moravel::update_shutdown_limit)) return 3;
  std::fflush(nullptr);
  std::exit(0);
}
