#pragma once
#include <source_location>
#include <string_view>

namespace moravel::platform {

// Writes the message with its source position to standard error and aborts. Start-up only.
[[noreturn]] void fatal_stop(std::string_view message,
                             std::source_location where = std::source_location::current()) noexcept;

}  // namespace moravel::platform
