/*
 * Appends the activation token as the last argv element in "XDG_ACTIVATION_TOKEN=<token>" form,
 * strips it again on the receiving side, and reads this process's own token from its environment.
 */
#include "single_instance/activation_token.hpp"

#include <cstdlib>

namespace moravel::single_instance {
namespace {

std::string entry_prefix() {
  std::string prefix(activation_token_variable);
  prefix += '=';
  return prefix;
}

}  // namespace

std::vector<std::string> argv_with_activation_token(std::vector<std::string> argv,
                                                    std::optional<std::string_view> token) {
  if (token && !token->empty()) argv.push_back(entry_prefix() + std::string(*token));
  return argv;
}

HandedOverLaunch split_activation_token(std::vector<std::string> argv) {
  HandedOverLaunch launch;
  const std::string prefix = entry_prefix();
  // The size check keeps a one-element argv whole, so a program name that starts with the prefix
  // is never taken for a token.
  if (argv.size() >= 2 && argv.back().starts_with(prefix)) {
    launch.activation_token = argv.back().substr(prefix.size());
    argv.pop_back();
  }
  launch.argv = std::move(argv);
  return launch;
}

std::optional<std::string> launch_activation_token() {
  const char* token = std::getenv(std::string(activation_token_variable).c_str());
  if (token == nullptr || *token == '\0') return std::nullopt;
  return std::string(token);
}

}  // namespace moravel::single_instance
