#pragma once
// The single-instance guard: the first shell on a session bus owns a well-known name and serves
// an object under it; a later launch calls that object and leaves. Nothing here logs: the guard
// decides before the logger exists.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace moravel::single_instance {

enum class Claim {
  FirstInstance,  // this process owns the name and serves the object
  HandedOver,     // another process owns it and has been told (or could not be); exit now
  Unguarded,      // no usable bus: this process runs on its own
};

// Told about each later launch: its command line (program name first) and its working directory
// ("" when unknown or not UTF-8). Runs on the thread whose main context was current at the claim.
using OnSecondLaunch = std::function<void(std::vector<std::string> argv, std::string cwd)>;

class Guard {
 public:
  // Claims "<app id>.SingleInstance" on the session bus. The object is served before the name is
  // requested, so whoever sees the name owned can call it at once. On HandedOver the owner's
  // ExecuteCallback has already been called with `argv` (and this launch's activation token, see
  // activation_token.hpp) and this process's working directory.
  static std::shared_ptr<Guard> claim(std::string_view app_id, const std::vector<std::string>& argv,
                                      OnSecondLaunch on_second_launch);

  ~Guard();
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

  [[nodiscard]] Claim outcome() const noexcept { return outcome_; }

  // Gives the name back to the bus so that the next launch becomes a first instance. Only the
  // owner has anything to do; a second call does nothing.
  void release() noexcept;

  struct Owner;

 private:
  Guard(Claim outcome, std::unique_ptr<Owner> owner);
  Claim outcome_;
  std::unique_ptr<Owner> owner_;
};

// The process's working directory as UTF-8, or "" when it cannot be read or is not valid UTF-8.
std::string current_dir_text();

}  // namespace moravel::single_instance
