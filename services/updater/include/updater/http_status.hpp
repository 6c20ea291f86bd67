#pragma once
#include <string_view>

namespace moravel::updater {

// The standard reason phrase of an HTTP status code (RFC 9110 and the IANA registry), or
// "<unknown status code>" for a number without one.
std::string_view http_reason_phrase(long status) noexcept;

}  // namespace moravel::updater
