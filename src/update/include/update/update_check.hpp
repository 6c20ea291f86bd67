#pragma once
#include "platform/application.hpp"
#include "platform/worker_runtime.hpp"

namespace moravel {

// The workers that run update checks and installations, apart from the application's general
// runtime: a release server that accepts and then stalls holds only these, never the workers
// that send notifications.
class UpdateRuntime final : public platform::WorkerRuntime {
 public:
  using WorkerRuntime::WorkerRuntime;
};

// Starts one update check as a task on the UpdateRuntime service and returns at once; nobody waits
// for it. `user_requested` is false for the check at start-up, which shows nothing unless it
// finds an update, and true for the menu's check, which always answers. GUI thread.
void start_update_check(const platform::AppHandle& app, bool user_requested);

}  // namespace moravel
