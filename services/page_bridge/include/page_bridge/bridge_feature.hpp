#pragma once
// What another service adds to the page bridge: commands, and page-world scripts that call them.
#include <string>
#include <utility>
#include <vector>

#include "page_bridge/command_call.hpp"

namespace moravel::page_bridge {

struct BridgeFeature {
  std::vector<std::pair<std::string, CommandHandler>> commands;
  std::vector<std::string> page_scripts;  // run after the bridge core, in order
};

}  // namespace moravel::page_bridge
