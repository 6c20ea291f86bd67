#pragma once
// A session bus of the test's own: a dbus-daemon on a socket in a temporary directory, its
// address put into DBUS_SESSION_BUS_ADDRESS for as long as the object lives.
#include <sys/types.h>
#include <string>

namespace moravel::testing {

class PrivateBus {
 public:
  PrivateBus();
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  [[nodiscard]] bool running() const noexcept { return !address_.empty(); }
  [[nodiscard]] const std::string& address() const noexcept { return address_; }
  [[nodiscard]] const std::string& failure() const noexcept { return failure_; }

 private:
  std::string dir_;
  std::string address_;
  std::string failure_;
  std::string previous_address_;
  bool had_previous_ = false;
  pid_t pid_ = -1;
};

}  // namespace moravel::testing
