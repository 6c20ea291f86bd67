#pragma once
#include <ctime>
#include <string>

#include "logging/log.hpp"

namespace moravel::log {

// "[YYYY-MM-DD][HH:MM:SS][LEVEL][target] message\n", the time in UTC.
std::string format_line(const Record& record, std::time_t now);

// The debug rendering of a record used in the standard-error report of a failed write.
std::string debug_rendering(const Record& record);

}  // namespace moravel::log
