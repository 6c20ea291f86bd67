#pragma once
// One call from the page, as the shell receives it from the bridge, and the answer it gets.
#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>

#include "platform/result.hpp"

namespace moravel::page_bridge {

struct CommandCall {
  std::string command;    // "plugin:<component>|<command>" for every command the shell knows
  std::string args_json;  // the arguments as JSON text, normally an object
  std::string window_label;
  std::string webview_label;
  std::string origin;              // scheme, host and port of the calling document, as it sees itself
  std::optional<std::string> key;  // the bridge key the call carried, if any
  // The calling document had the user's transient activation (a click or key just before) when
  // it called, as the bridge's own script world read it: the page cannot claim it.
  bool user_activation = false;
};

// A settled call: the command's JSON result, or the error text the page's promise is rejected
// with. A call that is dropped gets no Answer at all.
using Answer = Result<nlohmann::json>;

struct OpenUrlScope;

// What a command handler is given: the call and, for commands that have one, the scope of the
// permission that allowed it.
struct Invocation {
  const CommandCall& call;
  const OpenUrlScope* scope = nullptr;
};

using CommandHandler = std::function<Answer(const Invocation&)>;

}  // namespace moravel::page_bridge
