/*
 * Runs Xvfb as a child process with -displayfd pointing at a pipe, reads the display number it
 * writes back up to a newline, and keeps ":N" as the name. If that fails, name stays empty and
 * failure explains why. The destructor sends SIGTERM to the child and reaps it.
 */
#include "private_display.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace moravel::testing {

PrivateDisplay::PrivateDisplay() {
  int fds[2];
  if (::pipe(fds) != 0) {
    failure_ = std::string("pipe: ") + std::strerror(errno);
    return;
  }
  // In the child, _exit(127) runs only if execlp failed, so no parent destructors or atexit
  // handlers run in the copy.
  pid_ = ::fork();
  if (pid_ == 0) {
    ::close(fds[0]);
    const std::string fd = std::to_string(fds[1]);
    ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "640x480x24",
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  std::string number;
  pollfd readable{fds[0], POLLIN, 0};
  char c = 0;
  while (number.empty() || number.back() != '\n') {
    // Each byte waits up to 20 seconds. A timeout, an error or end of file, for example when Xvfb
    // exits, ends the loop without a newline.
    if (::poll(&readable, 1, 20000) <= 0 || ::read(fds[0], &c, 1) != 1) break;
    number += c;
  }
  ::close(fds[0]);
  if (number.empty() || number.back() != '\n') {
    failure_ = "Xvfb did not report a display number (is it installed?)";
    return;
  }
  number.pop_back();
  name_ = ":" + number;
}

PrivateDisplay::~PrivateDisplay() {
  // A pid of zero or less means no child was started, so there is nothing to signal or reap.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
}

}  // namespace moravel::testing
