#pragma once
// What another service adds to the page bridge: commands, and page-world scripts that call them.
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "page_bridge/command_call.hpp"

namespace moravel::page_bridge {

// What a page script may be told when it is built, so that it need not ask the shell on every
// load: every call crossing the bridge costs the shell's process a script engine of its own.
struct PageScriptContext {
  std::string app_origin;  // the origin of the app's own pages, "https://write.example"
  // Whether a call of `command` from a page of `origin` would reach its implementation.
  std::function<bool(std::string_view command, std::string_view origin)> allows;
};

using PageScriptBuilder = std::function<std::string(const PageScriptContext&)>;

struct BridgeFeature {
  std::vector<std::pair<std::string, CommandHandler>> commands;
  std::vector<PageScriptBuilder> page_scripts;  // run after the bridge core, in order
};

}  // namespace moravel::page_bridge
