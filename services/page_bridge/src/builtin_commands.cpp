/*
 * Builds the handlers for opening a URL, toggling the inspector and setting the zoom, each
 * wrapping a callback supplied by the caller. Each handler parses its argument text with
 * Arguments::parse and reports any problem in the invalid_args form. A success is answered with
 * JSON null. Argument errors arrive in one of two forms, an ArgumentError from parsing or a
 * message from string_argument, and both are turned into the same answer shape.
 */
#include "page_bridge/builtin_commands.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <variant>

#include "page_bridge/arguments.hpp"
#include "page_bridge/open_url_scope.hpp"

namespace moravel::page_bridge {
namespace {

// A required or optional string argument; the error is the decoder's message.
std::variant<std::optional<std::string>, std::string> string_argument(const Arguments& args, std::string_view name,
                                                                      bool required) {
  // The first variant alternative carries the value, which is empty when an optional argument is
  // absent or null. The second carries the error message.
  const nlohmann::json* value = args.find(name);
  if (value == nullptr) {
    if (required) return fmt::format("missing required key `{}`", name);
    return std::optional<std::string>();
  }
  if (!value->is_string()) return fmt::format("invalid type: expected a string, found {}", json_type_name(*value));
  return std::optional<std::string>(value->get<std::string>());
}

}  // namespace

CommandHandler open_url_handler(OpenUrl open) {
  return [open = std::move(open)](const Invocation& invocation) -> Answer {
    const std::string& command = invocation.call.command;
    // "url" is passed as the first argument so that a parse failure before any key was read still
    // names url.
    auto parsed = Arguments::parse(invocation.call.args_json, "url");
    if (auto* error = std::get_if<ArgumentError>(&parsed))
      return invalid_args(error->argument, command, error->message);
    const Arguments& args = std::get<Arguments>(parsed);
    auto url = string_argument(args, "url", true);
    if (auto* message = std::get_if<std::string>(&url)) return invalid_args("url", command, *message);
    auto with = string_argument(args, "with", false);
    if (auto* message = std::get_if<std::string>(&with)) return invalid_args("with", command, *message);
    // Dereferencing is sound here because "url" was required: string_argument never yields an
    // empty optional for it.
    const std::string& target = *std::get<std::optional<std::string>>(url);
    const std::optional<std::string>& program = std::get<std::optional<std::string>>(with);
    const OpenUrlScope* scope = invocation.scope;
    // A permission entry without a scope gives a null pointer, and the call is refused. A scope
    // also refuses any call that names a program, whatever the URL.
    if (scope == nullptr || !scope->allows(target, program.has_value())) {
      return fail(
          fmt::format("Not allowed to open url {}{}", target, program ? fmt::format(" with {}", *program) : ""));
    }
    // The user's activation, as the relay read it, is passed on to the opener.
    if (auto opened = open(target, invocation.call.user_activation); !opened) {
      return fail(fmt::format("Failed to open url {}: {}", target, opened.error().message));
    }
    return nlohmann::json(nullptr);
  };
}

CommandHandler toggle_inspector_handler(ToggleInspector toggle) {
  return [toggle = std::move(toggle)](const Invocation&) -> Answer {
    toggle();
    return nlohmann::json(nullptr);
  };
}

CommandHandler set_zoom_handler(SetZoom set) {
  return [set = std::move(set)](const Invocation& invocation) -> Answer {
    const std::string& command = invocation.call.command;
    auto parsed = Arguments::parse(invocation.call.args_json, "value");
    if (auto* error = std::get_if<ArgumentError>(&parsed))
      return invalid_args(error->argument, command, error->message);
    const nlohmann::json* value = std::get<Arguments>(parsed).find("value");
    if (value == nullptr) return invalid_args("value", command, "missing required key `value`");
    // Any JSON number passes, integer or float. A value outside min_zoom..max_zoom is clamped into
    // range rather than refused.
    if (!value->is_number()) {
      return invalid_args("value", command,
                          fmt::format("invalid type: expected a number, found {}", json_type_name(*value)));
    }
    set(std::clamp(value->get<double>(), min_zoom, max_zoom));
    return nlohmann::json(nullptr);
  };
}

}  // namespace moravel::page_bridge
