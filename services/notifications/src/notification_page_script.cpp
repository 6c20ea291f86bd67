#include "notifications/notification_commands.hpp"

namespace moravel::notifications {
namespace {

// Runs in the page's world after the bridge core. The permission starts as "default" and is
// settled by asking the shell once, without any prompt.
constexpr const char* source = R"JS((() => {
  'use strict';
  const invoke = window.__MORAVEL__.invoke;
  let permission = 'default';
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
  if (permission === 'default') {
    invoke('plugin:notification|is_permission_granted').then((granted) => {
      permission = granted === null ? 'default' : (granted ? 'granted' : 'denied');
    }, () => {});
  }
})();
)JS";

}  // namespace

std::string notification_page_script() { return source; }

}  // namespace moravel::notifications
