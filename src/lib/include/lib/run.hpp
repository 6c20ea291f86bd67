#pragma once

namespace moravel {

// Builds the application from its services, runs the event loop and exits from it.
[[noreturn]] void run(int argc, char** argv);

}  // namespace moravel
