#pragma once
// What the web view says about a navigation it is about to perform, and about a response it is
// about to show. Plain data, no toolkit.
#include <string>

namespace moravel::platform {

// What started a navigation, as far as the web view tells: a click on a link (a script's
// a.click() included), a form's submission, or anything else (a frame's src, a script's change
// of location, a redirect, a reload, a step in the history).
enum class NavigationKind { Link, Form, Other };

struct NavigationRequest {
  std::string uri;            // the web view's own text of the target, never re-encoded
  bool user_gesture = false;  // during or shortly after the user's click or key
  NavigationKind kind = NavigationKind::Other;
};

// A response is known only once the request has gone out; unlike a navigation's, it says whose
// it is.
struct ResponseRequest {
  std::string uri;         // the address that answered, after any redirect
  bool main_frame = true;  // the main frame's own document, not a frame's or a subresource's
};

}  // namespace moravel::platform
