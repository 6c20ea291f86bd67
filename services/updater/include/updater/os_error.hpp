#pragma once
// Errors from the operating system, written as "<description> (os error N)".
#include <string>

#include "platform/result.hpp"

namespace moravel::updater {

std::string os_error_message(int error_number);
Unexpected<Error> os_error(int error_number);

}  // namespace moravel::updater
