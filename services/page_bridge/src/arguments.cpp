/*
 * Turns a call's JSON argument text into an object of named arguments, and builds the error texts
 * for bad ones. Parsing runs in two passes. A SAX pass with DuplicateFinder stops at a key given
 * twice in one object, or at nesting deeper than max_depth, and remembers which top-level argument
 * it was reading. A normal parse then requires the text to be an object. Error texts name an
 * argument and the command's short name. When nothing names an argument yet, the caller's first
 * argument stands in.
 */
#include "page_bridge/arguments.hpp"

#include <fmt/format.h>

#include "platform/json_keys.hpp"

namespace moravel::page_bridge {
namespace {

// Nesting beyond this is no honest argument list; refusing it keeps the parser's work bounded.
constexpr std::size_t max_depth = 64;

// A SAX pass that stops at the first key given twice in one object, or at nesting too deep.
class DuplicateFinder final : public nlohmann::json_sax<nlohmann::json> {
 public:
  // Set only when the pass stops for a repeated key or for depth. A syntax error stops the pass
  // with this still empty, which is how parse tells "not valid JSON" apart.
  std::optional<ArgumentError> problem;

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  // A false return from the SAX callbacks ends sax_parse at once, so refusing the max_depth + 1st
  // open container stops the work there.
  bool start_object(std::size_t) override { return within_depth(keys_.open_object()); }
  bool start_array(std::size_t) override { return within_depth(keys_.open_array()); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  // Keys seen at depth 1 are the arguments themselves. They are remembered so that a repeat deeper
  // down is reported under its argument: {"url":{"a":1,"a":2}} gives argument "url" with
  // "duplicate field `a`".
  bool key(string_t& name) override {
    if (keys_.depth() == 1) argument_ = name;
    if (keys_.key(name).repeated) {
      problem = ArgumentError{argument_, keys_.depth() == 1 ? fmt::format("argument `{}` given twice", name)
                                                            : fmt::format("duplicate field `{}`", name)};
      return false;
    }
    return true;
  }
  // Returning false makes sax_parse return false while problem stays unset.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  bool within_depth(bool opened) {
    if (!opened) problem = ArgumentError{argument_, "the arguments are nested too deeply"};
    return opened;
  }
  bool close() {
    keys_.close();
    return true;
  }

  JsonKeyWatch keys_{max_depth};
  std::string argument_;
};

}  // namespace

// "plugin:opener|open_url" gives "open_url"; text without a '|' comes back whole.
std::string_view short_command_name(std::string_view command) {
  const std::size_t bar = command.rfind('|');
  return bar == std::string_view::npos ? command : command.substr(bar + 1);
}

// Example: argument "url", command "plugin:opener|open_url" and message "missing required key
// `url`" give "invalid args `url` for command `open_url`: missing required key `url`".
Unexpected<Error> invalid_args(std::string_view argument, std::string_view command, std::string_view message) {
  return fail(fmt::format("invalid args `{}` for command `{}`: {}", argument, short_command_name(command), message));
}

std::variant<Arguments, ArgumentError> Arguments::parse(std::string_view json_text, std::string_view first_argument) {
  DuplicateFinder finder;
  if (!nlohmann::json::sax_parse(json_text, &finder)) {
    if (finder.problem) {
      // The pass can stop before reading any top-level key, for example inside a deeply nested
      // array. The error is then charged to the command's first argument.
      if (finder.problem->argument.empty()) finder.problem->argument = first_argument;
      return *finder.problem;
    }
    return ArgumentError{std::string(first_argument), "the arguments are not valid JSON"};
  }
  // Exceptions are off. The SAX pass has already accepted this text, and the result only needs
  // checking for being an object.
  nlohmann::json value = nlohmann::json::parse(json_text, nullptr, false);
  if (!value.is_object()) {
    return ArgumentError{std::string(first_argument),
                         fmt::format("the arguments must be an object, not {}", json_type_name(value))};
  }
  return Arguments(std::move(value));
}

// A member set to null counts as absent, so {"with": null} reads the same as leaving "with" out.
const nlohmann::json* Arguments::find(std::string_view name) const {
  const auto member = object_.find(name);
  if (member == object_.end() || member->is_null()) return nullptr;
  return &*member;
}

// Gives the words used in "found {}" error texts. Binary and discarded values, which JSON text
// does not produce as arguments, fall through to the generic wording.
std::string_view json_type_name(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return "a boolean";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned: return "an integer";
    case nlohmann::json::value_t::number_float: return "a number";
    case nlohmann::json::value_t::string: return "a string";
    case nlohmann::json::value_t::array: return "an array";
    case nlohmann::json::value_t::object: return "an object";
    case nlohmann::json::value_t::binary:
    case nlohmann::json::value_t::discarded: break;
  }
  return "not a JSON value";
}

}  // namespace moravel::page_bridge
