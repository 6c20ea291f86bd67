#pragma once
#include "platform/application.hpp"

namespace moravel {

// The background workers: the general runtime (notification sends) and the update runtime
// (checks and installations), kept apart so that a stalled release server never holds a
// notification back.
void register_workers(platform::Application& application);

// Builds the application from its services, runs the event loop and exits from it.
[[noreturn]] void run(int argc, char** argv);

}  // namespace moravel
