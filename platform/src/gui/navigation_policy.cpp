// The web view's navigation questions, turned into NavigationRequests for the shell's rule.
#include "web_view_window_native.hpp"

namespace moravel::platform {
namespace {

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) noexcept {
  // New-window requests and responses keep WebKit's own handling: a new window goes nowhere,
  // a response the view cannot show becomes a download.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  auto& native = *static_cast<WebViewWindow::Native*>(data);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // The web view's own text of the URL: what it accepted is judged, not parsed again more
  // strictly here.
  const NavigationRequest request{uri != nullptr ? uri : "", webkit_navigation_action_is_user_gesture(action) != FALSE};
  if (native.handlers.decide_navigation && native.handlers.decide_navigation(request)) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

}  // namespace

void connect_navigation_policy(WebViewWindow::Native& native) {
  g_signal_connect(native.web_view, "decide-policy", G_CALLBACK(on_decide_policy), &native);
}

}  // namespace moravel::platform
