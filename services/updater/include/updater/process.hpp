#pragma once
// Running external programs with an exact argument vector (no shell). A program named without a
// slash is found through PATH; one with a slash (an absolute path) is run as named.
#include <string>
#include <vector>

#include "platform/result.hpp"
#include "updater/secret_buffer.hpp"

namespace moravel::updater {

struct ExitStatus {
  bool exited = false;  // false: ended by a signal
  int code = 0;         // exit code, or the signal number
  [[nodiscard]] bool success() const noexcept { return exited && code == 0; }
};

// Standard streams inherited from this process. The error is the OS error of starting or waiting.
Result<ExitStatus> run_inherited(const std::vector<std::string>& argv);

struct CapturedOutput {
  ExitStatus status;
  SecretBuffer output;  // everything the program wrote to standard output
};

// Standard input and error connected to /dev/null, standard output captured into locked memory.
Result<CapturedOutput> run_capturing_output(const std::vector<std::string>& argv);

// Standard input, output and error connected to pipes: `input` is written to standard input,
// which is then closed; whatever the program writes is read and dropped. A program that stops
// reading early makes this fail with the OS error (EPIPE).
Result<ExitStatus> run_with_input(const std::vector<std::string>& argv, const SecretBuffer& input);

}  // namespace moravel::updater
