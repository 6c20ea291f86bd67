/*
 * Formats an errno value as the system message followed by "(os error N)", and wraps it in a
 * failure that carries the number.
 */
#include "updater/os_error.hpp"

#include <fmt/format.h>

#include <system_error>

namespace moravel::updater {

std::string os_error_message(int error_number) {
  return fmt::format("{} (os error {})", std::generic_category().message(error_number), error_number);
}

Unexpected<Error> os_error(int error_number) { return fail(os_error_message(error_number), error_number); }

}  // namespace moravel::updater
