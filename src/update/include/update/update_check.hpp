#pragma once
#include <chrono>
#include <stop_token>

#include "platform/application.hpp"
#include "platform/worker_runtime.hpp"

namespace moravel {

// The workers that run update checks and installations, apart from the application's general
// runtime: a release server that accepts and then stalls holds only these, never the workers
// that send notifications.
//
// At the final exit the update work is stopped rather than left running: every transfer of a
// check or a download ends at once, and the exit waits (a bounded time) for the workers to
// return, so that no worker is inside the network stack while the process tears down.
class UpdateRuntime final : public platform::WorkerRuntime {
 public:
  using WorkerRuntime::WorkerRuntime;

  // Ends the transfers of every check and download, started or still to come.
  [[nodiscard]] std::stop_token stop_token() const noexcept { return stop_.get_token(); }

  // Stops the transfers, drops the work not yet started and waits at most `limit` for the
  // rest. True when every worker has returned.
  bool shut_down(std::chrono::milliseconds limit) noexcept;

 private:
  std::stop_source stop_;
};

// How long the final exit waits for the update workers to return.
inline constexpr std::chrono::milliseconds update_shutdown_limit{3000};

// Starts one update check as a task on the UpdateRuntime service and returns at once; nobody waits
// for it. `user_requested` is false for the check at start-up, which shows nothing unless it
// finds an update, and true for the menu's check, which always answers. GUI thread.
void start_update_check(const platform::AppHandle& app, bool user_requested);

}  // namespace moravel
