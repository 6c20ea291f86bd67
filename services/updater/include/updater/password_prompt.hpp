#pragma once
// Asking the user for their password through a desktop dialog program.
#include <optional>

#include "updater/secret_buffer.hpp"

namespace moravel::updater {

// Runs zenity, then (when zenity is missing, cancelled or fails) kdialog, each with its fixed
// arguments. The password is the program's standard output decoded as UTF-8 (invalid sequences
// replaced) with Unicode white space trimmed from both ends. Nothing when neither answers.
std::optional<SecretBuffer> ask_password();

// The password text within a dialog program's raw output; exposed for tests.
SecretBuffer password_from_output(const SecretBuffer& output);

}  // namespace moravel::updater
