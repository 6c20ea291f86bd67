// Prints the package kind that the running executable's marker names. The marker tests stamp a
// copy of this program with the packaging tool and run it.
#include <cstdio>

#include "updater/package_kind.hpp"

int main() {
  auto kind = moravel::updater::current_package_kind();
  auto name = moravel::updater::installer_name(kind).value_or("unknown");
  std::printf("%.*s\n", static_cast<int>(name.size()), name.data());
  return 0;
}
