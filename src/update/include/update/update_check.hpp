#pragma once
#include "platform/application.hpp"

namespace moravel {

// Starts one update check as a task on the worker runtime and returns at once; nobody waits
// for it. `user_requested` is false for the check at start-up, which shows nothing unless it
// finds an update, and true for the menu's check, which always answers. GUI thread.
void start_update_check(const platform::AppHandle& app, bool user_requested);

}  // namespace moravel
