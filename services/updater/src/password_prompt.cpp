/*
 * Asks the user for a password through a graphical dialog program and returns it in a
 * SecretBuffer. ask_password tries zenity, then kdialog, and takes the first one that exits
 * successfully. password_from_output converts the captured output to UTF-8, replacing bad bytes,
 * and trims surrounding Unicode whitespace such as a trailing newline.
 */
#include "updater/password_prompt.hpp"

#include <string>
#include <vector>

#include "updater/process.hpp"
#include "updater/utf8.hpp"

namespace moravel::updater {

SecretBuffer password_from_output(const SecretBuffer& output) {
  // Every byte of ill-formed input can become at most one three-byte replacement character.
  SecretBuffer decoded(output.size() * 3 + 1);
  decoded.commit(utf8_lossy_copy(output.view(), decoded.data()));
  std::string_view trimmed = trim_unicode_whitespace(decoded.view());
  SecretBuffer password(trimmed.size() + 1);
  password.append(trimmed);
  return password;
}

std::optional<SecretBuffer> ask_password() {
  const std::vector<std::vector<std::string>> prompts = {
      {"zenity", "--password", "--title=Authentication Required", "--text=Enter your password to install the update:"},
      {"kdialog", "--password", "Enter your password to install the update:"},
  };
  for (const auto& argv : prompts) {
    auto run = run_capturing_output(argv);
    // A program that cannot run or exits nonzero moves on to the next; nullopt means none of them
    // gave a password.
    if (run && run->status.success()) return password_from_output(run->output);
  }
  return std::nullopt;
}

}  // namespace moravel::updater
