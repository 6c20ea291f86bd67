#pragma once
// RFC 3339 date-time ("2020-06-22T19:25:57Z", "2020-06-22T21:25:57.5+02:00"), as release
// manifests carry it in "pub_date".
#include <chrono>
#include <string_view>

#include "platform/result.hpp"

namespace moravel::updater {

// Checks the whole text against the RFC 3339 date-time grammar and the calendar ("T" and "Z"
// may be lower case; a leap second is accepted as :60 in the 59th minute). The result is the
// instant in UTC; the error names what is wrong and where.
Result<std::chrono::sys_seconds> parse_rfc3339(std::string_view text);

}  // namespace moravel::updater
