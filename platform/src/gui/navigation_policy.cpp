// The web view's navigation and response questions, turned into plain requests for the shell's
// rule.
#include "web_view_window_native.hpp"

namespace moravel::platform {
namespace {

NavigationKind kind_of(WebKitNavigationType type) {
  switch (type) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED: return NavigationKind::Link;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED: return NavigationKind::Form;
    default: return NavigationKind::Other;
  }
}

NavigationRequest request_of(WebKitPolicyDecision* decision) {
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // The web view's own text of the URL: what it accepted is judged, not parsed again more
  // strictly here.
  return NavigationRequest{uri != nullptr ? uri : "", webkit_navigation_action_is_user_gesture(action) != FALSE,
                           kind_of(webkit_navigation_action_get_navigation_type(action))};
}

gboolean decide_navigation(WebViewWindow::Native& native, WebKitPolicyDecision* decision) {
  const NavigationRequest request = request_of(decision);
  if (native.handlers.decide_navigation && native.handlers.decide_navigation(request)) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

gboolean decide_response(WebViewWindow::Native& native, WebKitPolicyDecision* decision) {
  if (!native.handlers.decide_response) return FALSE;
  auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  // The request as it finally went out, after any redirect; the view's own "uri" may already or
  // still name another address at this moment.
  const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response_decision));
  const ResponseRequest response{uri != nullptr ? uri : "", webkit_response_policy_decision_is_main_frame_main_resource(
                                                                response_decision) != FALSE};
  if (native.handlers.decide_response(response)) return FALSE;  // shown, or saved as a download
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

gboolean decide_new_window(WebViewWindow::Native& native, WebKitPolicyDecision* decision) {
  const NavigationRequest request = request_of(decision);
  if (!native.handlers.new_window_requested || request.kind == NavigationKind::Other) return FALSE;
  native.handlers.new_window_requested(request);
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) noexcept {
  auto& native = *static_cast<WebViewWindow::Native*>(data);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: return decide_navigation(native, decision);
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: return decide_response(native, decision);
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: return decide_new_window(native, decision);
    default: return FALSE;
  }
}

}  // namespace

void connect_navigation_policy(WebViewWindow::Native& native) {
  g_signal_connect(native.web_view, "decide-policy", G_CALLBACK(on_decide_policy), &native);
}

}  // namespace moravel::platform
