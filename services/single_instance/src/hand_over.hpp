#pragma once
// A later launch telling the running shell that it was started again.
#include <string>
#include <vector>

namespace moravel::single_instance {

// Calls ExecuteCallback on the owner of `bus_name` over a plain connection of its own and waits
// for the reply. Every failure (no connection, no owner, an error reply) is ignored: the caller
// leaves either way.
void hand_over(const std::string& bus_name, const std::string& object_path, const std::vector<std::string>& argv,
               const std::string& cwd) noexcept;

}  // namespace moravel::single_instance
