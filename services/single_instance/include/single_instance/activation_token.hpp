#pragma once
// A later launch's activation token, carried to the running shell inside ExecuteCallback's argv.
//
// The call's signature (as, s) is shared with every earlier version, and those receive argv and
// ignore it. So the token travels as one more argv element in environment form,
// "XDG_ACTIVATION_TOKEN=<token>", always the last: an earlier receiver ignores it with the rest,
// a current one takes it off before anything looks at the command line. One call as before, no
// new method for an old peer to refuse, and nothing to fall back from.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace moravel::single_instance {

inline constexpr std::string_view activation_token_variable = "XDG_ACTIVATION_TOKEN";

// `argv` with the token appended in environment form; unchanged when there is no token (or an
// empty one).
std::vector<std::string> argv_with_activation_token(std::vector<std::string> argv,
                                                    std::optional<std::string_view> token);

struct HandedOverLaunch {
  std::vector<std::string> argv;  // the command line, without the token
  std::string activation_token;   // "" when the launch brought none
};

// Takes the token off the end of a received argv. Only the last element counts, and never
// argv[0], the program name.
HandedOverLaunch split_activation_token(std::vector<std::string> argv);

// This process's own token from its environment, if the launcher gave it one.
std::optional<std::string> launch_activation_token();

}  // namespace moravel::single_instance
