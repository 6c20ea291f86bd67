#include "notifications/notification_commands.hpp"

#include "page_bridge/bridge_feature.hpp"
#include "page_bridge/page_scripts.hpp"
#include "page_bridge/permissions.hpp"

namespace moravel::notifications {
namespace {

// Runs in the page's world after the bridge core. The permission is known from the start: the
// shell grants it, without any prompt, to the one origin whose calls it answers; elsewhere it
// stays "default", as asking would have left it.
constexpr std::string_view source = R"JS((() => {
  'use strict';
  const invoke = window.__MORAVEL__.invoke;
  const grantedOrigin = @GRANTED_ORIGIN@;
  let permission = grantedOrigin !== null && location.origin === grantedOrigin ? 'granted' : 'default';
  function Notification(title, options) {
    // A frozen copy: the page's own options object stays as it was, so the page may change it
    // or pass it to the next notification.
    const settings = { ...(options === undefined || options === null ? {} : options) };
    settings.title = title;
    Object.freeze(settings);
    invoke('plugin:notification|notify', { options: settings });
  }
  Object.defineProperty(Notification, 'permission', {
    enumerable: true,
    configurable: false,
    get: () => permission,
    set: () => { throw new Error('Readonly property'); },
  });
  Notification.requestPermission = function requestPermission() {
    return invoke('plugin:notification|request_permission').then((answer) => {
      permission = answer === 'prompt' || answer === 'prompt-with-rationale' ? 'default' : answer;
      return answer;
    });
  };
  Object.defineProperty(window, 'Notification', { value: Notification, writable: true, configurable: true });
})();
)JS";

constexpr std::string_view granted_placeholder = "@GRANTED_ORIGIN@";

}  // namespace

std::string notification_page_script(const std::optional<std::string>& granted_origin) {
  std::string script(source);
  script.replace(script.find(granted_placeholder), granted_placeholder.size(),
                 granted_origin ? page_bridge::js_string(*granted_origin) : "null");
  return script;
}

page_bridge::PageScriptBuilder notification_page_script_builder() {
  // Asking would be answered `true` wherever the table lets the page ask, so pages of that origin
  // are told at once instead of with a call on every load.
  return [](const page_bridge::PageScriptContext& context) {
    const bool answered = context.allows(page_bridge::command::is_permission_granted, context.app_origin);
    return notification_page_script(answered ? std::optional<std::string>(context.app_origin) : std::nullopt);
  };
}

}  // namespace moravel::notifications
