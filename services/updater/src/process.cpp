/*
 * Runs external programs with posix_spawnp in one of three ways: with the caller's stdio,
 * capturing stdout into a SecretBuffer, or feeding a SecretBuffer to stdin while discarding
 * output. SpawnSetup holds the file actions and attributes for one spawn; callers add redirections
 * and then spawn. Afterwards the parent closes the child's pipe ends so that end of file can
 * arrive. Once spawning succeeds, the callers wait_for the child before returning, even when
 * reading or writing failed. pump multiplexes the writing and reading with poll under a
 * SigpipeGuard.
 */
#include "updater/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/unique.hpp"
#include "updater/os_error.hpp"

extern char** environ;

namespace moravel::updater {
namespace {

struct Pipe {
  UniqueFd read;
  UniqueFd write;
};

Result<Pipe> make_pipe() {
  int fds[2];
  // O_CLOEXEC keeps both ends out of spawned programs; the child gets only the ends that the dup2
  // file actions place on its standard descriptors.
  if (::pipe2(fds, O_CLOEXEC) != 0) return os_error(errno);
  return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// posix_spawn file actions and attributes, released on every path.
class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attributes_);
    // The child starts with no blocked signals and the default SIGPIPE action, whatever the
    // calling thread has set up.
    sigset_t empty;
    sigemptyset(&empty);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes_, &empty);
    posix_spawnattr_setsigdefault(&attributes_, &defaults);
    posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // File actions run in the child in the order they were added.
  void dup_to(int fd, int target) { posix_spawn_file_actions_adddup2(&actions_, fd, target); }
  void dev_null(int target, int flags) { posix_spawn_file_actions_addopen(&actions_, target, "/dev/null", flags, 0); }

  Result<pid_t> spawn(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    // posix_spawnp takes non-const char pointers, so the const_cast only satisfies its signature;
    // the strings in argv outlive the call.
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp searches PATH for args[0] and returns an error number instead of setting errno,
    // hence os_error(error).
    int error = posix_spawnp(&pid, args[0], &actions_, &attributes_, args.data(), environ);
    if (error != 0) return os_error(error);
    return pid;
  }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

Result<ExitStatus> wait_for(pid_t pid) {
  int status = 0;
  // Retries after EINTR so that a signal does not leave the child unreaped.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return os_error(errno);
  }
  if (WIFEXITED(status)) return ExitStatus{true, WEXITSTATUS(status)};
  // For a signal death the code holds the signal number; a child killed by SIGKILL gives {false,
  // 9}.
  return ExitStatus{false, WIFSIGNALED(status) ? WTERMSIG(status) : 0};
}

// Reads everything from `fd` into `out` until end of file.
Result<void> read_all(int fd, SecretBuffer& out) {
  while (true) {
    out.reserve_more(4096);
    ssize_t count = ::read(fd, out.spare(), out.spare_size());
    if (count == 0) return {};
    if (count < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    out.commit(static_cast<std::size_t>(count));
  }
}

// Blocks SIGPIPE in this thread while a pipe is written, so that a reader that went away gives
// EPIPE instead of killing the process; a SIGPIPE raised meanwhile is consumed.
class SigpipeGuard {
 public:
  SigpipeGuard() {
    sigset_t pipe_only;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    // A SIGPIPE already pending before the guard is left alone, so only one raised by this guard's
    // writes is consumed.
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_only, &previous_);
  }
  ~SigpipeGuard() {
    if (raised_ && !was_pending_) {
      sigset_t pipe_only;
      sigemptyset(&pipe_only);
      sigaddset(&pipe_only, SIGPIPE);
      timespec zero{0, 0};
      // The zero timeout makes sigtimedwait take a pending SIGPIPE without waiting. This has to
      // happen while the signal is still blocked, before the old mask returns, or the signal would
      // be delivered.
      while (sigtimedwait(&pipe_only, nullptr, &zero) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  SigpipeGuard(const SigpipeGuard&) = delete;
  SigpipeGuard& operator=(const SigpipeGuard&) = delete;
  void note_raised() { raised_ = true; }

 private:
  sigset_t previous_{};
  bool was_pending_ = false;
  bool raised_ = false;
};

// Feeds `input` to `in` and drains `out` and `err` until both reach end of file.
Result<void> pump(UniqueFd& in, UniqueFd& out, UniqueFd& err, std::string_view input) {
  SigpipeGuard guard;
  ::fcntl(in.get(), F_SETFL, ::fcntl(in.get(), F_GETFL) | O_NONBLOCK);
  std::size_t written = 0;
  // Closing at once gives the child end of file immediately when there is no input.
  if (input.empty()) in.reset();
  char sink[4096];
  while (in.get() >= 0 || out.get() >= 0 || err.get() >= 0) {
    // poll ignores entries with a negative descriptor, so closed streams drop out without
    // rebuilding the array.
    pollfd fds[3] = {{in.get(), POLLOUT, 0}, {out.get(), POLLIN, 0}, {err.get(), POLLIN, 0}};
    if (::poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    if (fds[0].revents != 0) {
      ssize_t count = ::write(in.get(), input.data() + written, input.size() - written);
      if (count < 0 && errno != EAGAIN && errno != EINTR) {
        if (errno == EPIPE) guard.note_raised();
        return os_error(errno);
      }
      if (count > 0) written += static_cast<std::size_t>(count);
      if (written == input.size()) in.reset();
    }
    for (int i = 1; i < 3; ++i) {
      if (fds[i].revents == 0) continue;
      UniqueFd& fd = i == 1 ? out : err;
      // Output goes to a scratch array and is discarded; reading it only keeps the child from
      // blocking on a full pipe.
      ssize_t count = ::read(fd.get(), sink, sizeof sink);
      // End of file or a hard error closes that stream; a hangup also reaches this point, and read
      // then returns 0.
      if (count == 0 || (count < 0 && errno != EINTR && errno != EAGAIN)) fd.reset();
    }
  }
  return {};
}

}  // namespace

Result<ExitStatus> run_inherited(const std::vector<std::string>& argv) {
  SpawnSetup setup;
  auto pid = MORAVEL_TRY(setup.spawn(argv));
  return wait_for(pid);
}

Result<CapturedOutput> run_capturing_output(const std::vector<std::string>& argv) {
  auto output = MORAVEL_TRY(make_pipe());
  SpawnSetup setup;
  setup.dev_null(STDIN_FILENO, O_RDONLY);
  setup.dup_to(output.write.get(), STDOUT_FILENO);
  setup.dev_null(STDERR_FILENO, O_WRONLY);
  auto pid = setup.spawn(argv);
  // The write end is closed even when spawning failed; while this process holds it, read_all would
  // never see end of file.
  output.write.reset();
  if (!pid) return Unexpected<Error>(pid.error());
  CapturedOutput captured;
  auto read = read_all(output.read.get(), captured.output);
  // Waits even when reading failed so that the child is reaped, then reports the read error first.
  auto status = wait_for(*pid);
  if (!read) return Unexpected<Error>(read.error());
  if (!status) return Unexpected<Error>(status.error());
  captured.status = *status;
  return captured;
}

Result<ExitStatus> run_with_input(const std::vector<std::string>& argv, const SecretBuffer& input) {
  auto in = MORAVEL_TRY(make_pipe());
  auto out = MORAVEL_TRY(make_pipe());
  auto err = MORAVEL_TRY(make_pipe());
  SpawnSetup setup;
  setup.dup_to(in.read.get(), STDIN_FILENO);
  setup.dup_to(out.write.get(), STDOUT_FILENO);
  setup.dup_to(err.write.get(), STDERR_FILENO);
  auto pid = setup.spawn(argv);
  in.read.reset();
  out.write.reset();
  err.write.reset();
  if (!pid) return Unexpected<Error>(pid.error());
  auto pumped = pump(in.write, out.read, err.read, input.view());
  // Close our ends before waiting so that the program sees end of file or EPIPE, not a hang.
  in.write.reset();
  out.read.reset();
  err.read.reset();
  auto status = wait_for(*pid);
  // A pump error takes precedence over the exit status.
  if (!pumped) return Unexpected<Error>(pumped.error());
  return status;
}

}  // namespace moravel::updater
