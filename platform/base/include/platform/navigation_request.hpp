#pragma once
// What the web view says about a navigation it is about to perform. Plain data, no toolkit.
#include <string>

namespace moravel::platform {

struct NavigationRequest {
  std::string uri;            // the web view's own text of the target, never re-encoded
  bool user_gesture = false;  // caused by the user's click or key, not by a script alone
};

}  // namespace moravel::platform
