/*
 * Checks each page call in order: first its bridge key, then its command's shape and permission
 * table entry, then whether a handler is registered. It answers with the handler's result or a
 * refusal text. A key mismatch produces no answer at all, only one diagnostic line. allows runs
 * the same route as dispatch without calling the handler, so page scripts can ask ahead of time
 * whether a command would get through.
 */
#include "page_bridge/dispatcher.hpp"

#include <fmt/format.h>

#include <cstdio>

namespace moravel::page_bridge {
namespace {

constexpr std::string_view plugin_prefix = "plugin:";

void write_to_stderr(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

}  // namespace

std::string not_allowed_text(std::string_view command) { return fmt::format("Command {} not allowed by ACL", command); }

std::string not_found_text(std::string_view command) { return fmt::format("Command {} not found", command); }

Dispatcher::Dispatcher(BridgeKey key, PermissionTable table, DiagnosticSink diagnostics)
    : key_(std::move(key)), table_(std::move(table)), diagnostics_(std::move(diagnostics)) {
  // An empty sink falls back to writing to standard error, so diagnostics_ is always callable.
  if (!diagnostics_) diagnostics_ = write_to_stderr;
}

void Dispatcher::add_command(std::string name, CommandHandler handler) {
  // Registering the same name twice keeps the later handler.
  handlers_.insert_or_assign(std::move(name), std::move(handler));
}

std::optional<Answer> Dispatcher::handle(const CommandCall& call) const noexcept {
  try {
    // The key is checked before anything else, so a call with a wrong key learns nothing about
    // commands or permissions. The nullopt tells the transport to send no reply.
    if (!key_.matches(call.key)) {
      // The expected key stays secret: only a fingerprint of what arrived is written.
      diagnostics_(fmt::format("page bridge: dropped a call carrying {} (the expected key is not shown)",
                               describe_received_key(call.key)));
      return std::nullopt;
    }
    return dispatch(call);
  } catch (const std::exception& error) {
    return Answer(fail(error.what()));
  } catch (...) {
    return Answer(fail("the command failed"));
  }
}

bool Dispatcher::allows(std::string_view command, std::string_view window_label, std::string_view origin) const {
  return route(command, window_label, origin).has_value();
}

Result<Dispatcher::Route> Dispatcher::route(std::string_view command, std::string_view window_label,
                                            std::string_view origin) const {
  // The shell has no built-in pages with commands of their own, so every caller is judged as a
  // remote page by its origin.
  if (!command.starts_with(plugin_prefix)) return fail(not_found_text(command));
  // After the "plugin:" prefix check, the table is consulted before the handlers. A known handler
  // not admitted for this window and origin is therefore answered "not allowed by ACL". A command
  // admitted by the table but never added is answered "not found".
  const PermissionEntry* entry = table_.find(command, window_label, origin);
  if (entry == nullptr) return fail(not_allowed_text(command));
  const auto handler = handlers_.find(command);
  if (handler == handlers_.end()) return fail(not_found_text(command));
  return Route{entry, &handler->second};
}

Answer Dispatcher::dispatch(const CommandCall& call) const {
  const Route found = MORAVEL_TRY(route(call.command, call.window_label, call.origin));
  // The handler receives the entry's OpenUrlScope, or null when the entry has none.
  return (*found.handler)(Invocation{call, found.entry->scope ? &*found.entry->scope : nullptr});
}

}  // namespace moravel::page_bridge
