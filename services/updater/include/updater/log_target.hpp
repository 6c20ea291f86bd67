#pragma once
#include <string_view>

namespace moravel::updater {

// Every log line of the updater service goes under this target.
inline constexpr std::string_view log_target = "moravel_updater";

}  // namespace moravel::updater
