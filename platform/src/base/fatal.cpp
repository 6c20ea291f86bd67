/*
 * Reports a fatal stop on standard error with the caller's file and line, flushes it, then aborts
 * the process.
 */
#include "platform/fatal.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace moravel::platform {

void fatal_stop(std::string_view message, std::source_location where) noexcept {
  const std::string text(message);
  std::fprintf(stderr, "Moravel stopped at %s:%u: %s\n", where.file_name(), static_cast<unsigned>(where.line()),
               text.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace moravel::platform
