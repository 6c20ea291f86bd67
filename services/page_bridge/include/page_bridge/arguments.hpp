#pragma once
// Decoding of a command's arguments: the JSON text the page sent, an object with one member per
// argument. Failures carry the argument they concern and the decoder's message, which the
// dispatcher turns into "invalid args `{argument}` for command `{command}`: {message}".
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "page_bridge/command_call.hpp"
#include "platform/result.hpp"

namespace moravel::page_bridge {

struct ArgumentError {
  std::string argument;
  std::string message;
};

// The short name of a command: what follows the '|' of "plugin:<component>|<command>".
std::string_view short_command_name(std::string_view command);

// The page-visible text for an argument that could not be decoded.
Unexpected<Error> invalid_args(std::string_view argument, std::string_view command, std::string_view message);

// The arguments object. Text that is not JSON, a value that is not an object and a key given
// twice at any depth are all refused, in the name of `first_argument` unless the duplicate sits
// inside a particular argument.
class Arguments {
 public:
  static std::variant<Arguments, ArgumentError> parse(std::string_view json_text, std::string_view first_argument);

  // The member named `name`, or nothing when it is absent or null (the page's way of leaving an
  // optional argument out).
  [[nodiscard]] const nlohmann::json* find(std::string_view name) const;

  [[nodiscard]] const nlohmann::json& object() const noexcept { return object_; }

 private:
  explicit Arguments(nlohmann::json object) : object_(std::move(object)) {}
  nlohmann::json object_;
};

// "a string", "a number", ... for decoder messages.
std::string_view json_type_name(const nlohmann::json& value);

}  // namespace moravel::page_bridge
