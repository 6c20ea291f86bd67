#pragma once
// The start-up timeline: one debug line per phase, "start-up: <phase> at <ms> ms", counted from
// the moment the process was spawned, so that a slow phase shows where it sits between spawn
// and the page's first committed load. The release build filters debug lines out; a build
// configured with MORAVEL_DEBUG_LOG=ON writes them.
#include <cstdint>
#include <optional>
#include <string_view>

namespace moravel {

// Logs the phase that has just ended. Cheap when debug lines are filtered out.
void startup_mark(std::string_view phase);

// The process's start time in clock ticks since boot: field 22 of /proc/<pid>/stat, read after
// the command name, which may itself hold spaces and parentheses.
std::optional<std::uint64_t> process_start_ticks(std::string_view stat_line);

}  // namespace moravel
