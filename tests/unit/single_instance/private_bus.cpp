#include "private_bus.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace moravel::testing {
namespace {

constexpr const char* config_template =
    R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=@DIR@</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// Reads one line from `fd`, giving up after `timeout_ms` without a complete line.
std::string read_line(int fd, int timeout_ms) {
  std::string line;
  char c = 0;
  while (true) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, timeout_ms) <= 0) return {};
    if (::read(fd, &c, 1) != 1) return {};
    if (c == '\n') return line;
    line += c;
  }
}

}  // namespace

PrivateBus::PrivateBus() {
  char pattern[] = "/tmp/moravel-bus-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) {
    failure_ = "mkdtemp failed";
    return;
  }
  dir_ = pattern;
  std::string config = config_template;
  config.replace(config.find("@DIR@"), 5, dir_);
  const std::string config_path = dir_ + "/bus.conf";
  std::ofstream(config_path) << config;

  int out[2];
  if (::pipe(out) != 0) {
    failure_ = "pipe failed";
    return;
  }
  // Everything the child needs is made before the fork: other threads of the test process may
  // hold the allocator's lock at that moment.
  const std::string config_arg = "--config-file=" + config_path;
  pid_ = ::fork();
  if (pid_ == 0) {
    // The daemon goes with the test process, however that ends, and keeps its chatter to itself.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    ::dup2(out[1], STDOUT_FILENO);
    const int devnull = ::open("/dev/null", O_WRONLY);
    if (devnull >= 0) ::dup2(devnull, STDERR_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    ::execlp("dbus-daemon", "dbus-daemon", config_arg.c_str(), "--nofork", "--nopidfile", "--nosyslog",
             "--print-address", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  address_ = read_line(out[0], 10000);
  ::close(out[0]);
  if (address_.empty()) {
    failure_ = "dbus-daemon did not report its address";
    return;
  }
  if (const char* previous = ::getenv("DBUS_SESSION_BUS_ADDRESS")) {
    had_previous_ = true;
    previous_address_ = previous;
  }
  ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
}

PrivateBus::~PrivateBus() {
  if (had_previous_) {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", previous_address_.c_str(), 1);
  } else {
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  std::error_code ignored;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
}

}  // namespace moravel::testing
