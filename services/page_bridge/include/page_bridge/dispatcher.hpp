#pragma once
// Judges and dispatches page calls: bridge key, permission table, then the command's handler.
// Pure: the handlers and the diagnostics sink are given to it, so it runs without a display.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "page_bridge/bridge_key.hpp"
#include "page_bridge/command_call.hpp"
#include "page_bridge/permissions.hpp"

namespace moravel::page_bridge {

class Dispatcher {
 public:
  // Receives the one line written for a call dropped for its key; standard error by default.
  using DiagnosticSink = std::function<void(std::string_view line)>;

  Dispatcher(BridgeKey key, PermissionTable table, DiagnosticSink diagnostics = {});

  // Adds the implementation of a "plugin:" command. A command in the table without one is
  // answered "Command {} not found".
  void add_command(std::string name, CommandHandler handler);

  // Nothing when the call is dropped (wrong or missing key): it must not be answered at all.
  // Never throws.
  [[nodiscard]] std::optional<Answer> handle(const CommandCall& call) const noexcept;

  [[nodiscard]] const BridgeKey& key() const noexcept { return key_; }

  // Whether a call of `command` from a page of `origin` in the window `window_label` would reach
  // its implementation.
  [[nodiscard]] bool allows(std::string_view command, std::string_view window_label, std::string_view origin) const;

 private:
  // Where a call goes: the table's entry for it and its implementation.
  struct Route {
    const PermissionEntry* entry = nullptr;
    const CommandHandler* handler = nullptr;
  };

  // The checks, in order: a "plugin:" command, admitted by the table, implemented. A refused
  // call gets the error its caller is answered with.
  [[nodiscard]] Result<Route> route(std::string_view command, std::string_view window_label,
                                    std::string_view origin) const;
  [[nodiscard]] Answer dispatch(const CommandCall& call) const;

  BridgeKey key_;
  PermissionTable table_;
  DiagnosticSink diagnostics_;
  std::map<std::string, CommandHandler, std::less<>> handlers_;
};

// The answer texts for refusals.
std::string not_allowed_text(std::string_view command);
std::string not_found_text(std::string_view command);

}  // namespace moravel::page_bridge
