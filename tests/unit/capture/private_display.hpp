#pragma once
// A private Xvfb display for the tests of this folder, started once per test suite.
#include <sys/types.h>

#include <string>

namespace moravel::testing {

class PrivateDisplay {
 public:
  // Starts Xvfb on a free display number; name() is empty when that failed.
  PrivateDisplay();
  ~PrivateDisplay();
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;

  [[nodiscard]] const std::string& name() const noexcept { return name_; }
  [[nodiscard]] const std::string& failure() const noexcept { return failure_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
  std::string failure_;
};

}  // namespace moravel::testing
