/*
 * Produces the JavaScript put into each document. Each script is a fixed source whose "@NAME@"
 * placeholders are filled with js_string literals, or with formatted numbers for the zoom. In the
 * page world the core script numbers each call, keeps its promise in a pending map and sends a
 * call event. The relay, in the bridge world, posts the call with the key, origin and activation
 * to the native handler and sends back a reply event. The core resolves or rejects the promise
 * whose id that reply carries. The other page scripts all reach the shell through the core's
 * frozen window.__MORAVEL__.invoke, so they depend on it being defined first.
 */
#include "page_bridge/page_scripts.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <initializer_list>
#include <utility>

#include "page_bridge/builtin_commands.hpp"
#include "page_bridge/permissions.hpp"

namespace moravel::page_bridge {
namespace {

using Substitutions = std::initializer_list<std::pair<std::string_view, std::string>>;

// Fills "@NAME@" placeholders; the scripts are full of braces, which rules out fmt here.
std::string fill(std::string_view source, Substitutions substitutions) {
  // Each search resumes after the inserted value, so a value that itself contains a placeholder is
  // not expanded again.
  std::string out(source);
  for (const auto& [placeholder, value] : substitutions) {
    for (std::size_t at = out.find(placeholder); at != std::string::npos;
         at = out.find(placeholder, at + value.size())) {
      out.replace(at, placeholder.size(), value);
    }
  }
  return out;
}

// WebKit runs the scripts of the two worlds in no promised order, so the core holds calls until
// the relay has said it listens: it asks once (hello) and the relay announces itself (ready)
// both when it starts and when asked.
constexpr std::string_view core_source = R"JS((() => {
  'use strict';
  const pending = new Map();
  let nextId = 1;
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  let relayListens = false;
  const held = [];
  const send = (detail) => window.dispatchEvent(new CustomEvent(@CALL@, { detail }));
  window.addEventListener(@READY@, () => {
    if (relayListens) return;
    relayListens = true;
    held.splice(0).forEach(send);
  });
  window.addEventListener(@REPLY@, (event) => {
    if (typeof event.detail !== 'string') return;
    let reply;
    try { reply = parse(event.detail); } catch (error) { return; }
    const waiting = reply && pending.get(reply.id);
    if (!waiting) return;
    pending.delete(reply.id);
    if (reply.ok) waiting.resolve(reply.value); else waiting.reject(reply.error);
  });
  function invoke(command, args) {
    return new Promise((resolve, reject) => {
      let detail;
      try {
        const argsText = stringify(args === undefined ? {} : args);
        detail = stringify({ id: nextId, cmd: String(command), args: typeof argsText === 'string' ? argsText : 'null' });
      } catch (error) {
        reject(error);
        return;
      }
      pending.set(nextId, { resolve, reject });
      nextId += 1;
      if (relayListens) send(detail); else held.push(detail);
    });
  }
  const label = @LABEL@;
  Object.defineProperty(window, '__MORAVEL__', {
    value: Object.freeze({
      invoke,
      inShell: true,
      metadata: Object.freeze({
        currentWindow: Object.freeze({ label }),
        currentWebview: Object.freeze({ windowLabel: label, label }),
      }),
    }),
    enumerable: false, writable: false, configurable: false,
  });
  window.dispatchEvent(new Event(@HELLO@));
})();
)JS";

// Every call the relay takes settles the page's promise: with the shell's answer, or rejected at
// once when the message could not be sent, was refused or came back without an answer (the
// document going away, a handler that failed). Only the relay's own world can read the
// document's user activation, so the page cannot claim a click it did not get.
constexpr std::string_view relay_source = R"JS((() => {
  'use strict';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers[@HANDLER@];
  const key = @KEY@;
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const answer = (id, reply) => {
    reply.id = id;
    window.dispatchEvent(new CustomEvent(@REPLY@, { detail: stringify(reply) }));
  };
  const refuse = (id, error) => answer(id, { ok: false, error: String(error) });
  const activated = () => {
    const activation = navigator.userActivation;
    return Boolean(activation && activation.isActive);
  };
  window.addEventListener(@CALL@, (event) => {
    if (typeof event.detail !== 'string') return;
    let call;
    try { call = parse(event.detail); } catch (error) { return; }
    if (!call || typeof call.id !== 'number' || typeof call.cmd !== 'string' || typeof call.args !== 'string') return;
    if (!handler) {
      refuse(call.id, 'the shell does not answer calls from this document');
      return;
    }
    let sent;
    try {
      sent = handler.postMessage({ key, origin: location.origin, command: call.cmd, args: call.args, activated: activated() });
    } catch (error) {
      refuse(call.id, 'the call could not be sent to the shell: ' + ((error && error.message) || error));
      return;
    }
    Promise.resolve(sent).then((text) => {
      let reply = null;
      try { reply = typeof text === 'string' ? parse(text) : null; } catch (error) { reply = null; }
      if (reply === null || typeof reply !== 'object' || typeof reply.ok !== 'boolean') {
        refuse(call.id, 'the shell gave no answer');
        return;
      }
      answer(call.id, reply);
    }, (error) => refuse(call.id, 'the call was not answered: ' + ((error && error.message) || error)));
  }, true);
  const announce = () => window.dispatchEvent(new Event(@READY@));
  window.addEventListener(@HELLO@, announce, true);
  announce();
})();
)JS";

// Handles clicks with the primary button and no Meta or Alt key. The link must target "_blank", or
// be clicked with Ctrl or Shift, and its scheme must be http, https, mailto or tel. A matching
// click has its default prevented and becomes an open_url call. A rejected call is ignored, so the
// click then has no effect. Clicks already prevented by the page are left alone.
constexpr std::string_view link_source = R"JS((() => {
  'use strict';
  // A frame of another site would be refused open_url: its clicks stay links.
  if (location.origin !== @OPENER_ORIGIN@) return;
  const invoke = window.__MORAVEL__.invoke;
  const Anchor = HTMLAnchorElement;
  const schemes = ['http:', 'https:', 'mailto:', 'tel:'];
  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const anchor = event.composedPath().find((node) => node instanceof Anchor);
    if (!anchor || !anchor.getAttribute('href') || !anchor.href) return;
    if (anchor.target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    let url;
    try { url = new URL(anchor.href); } catch (error) { return; }
    if (!schemes.includes(url.protocol)) return;
    event.preventDefault();
    invoke(@OPEN_URL@, { url: url.href }).catch(() => {});
  });
})();
)JS";

// alert returns at once without waiting. confirm returns the call's promise rather than a boolean,
// so its caller must await it.
constexpr std::string_view dialog_source = R"JS((() => {
  'use strict';
  const invoke = window.__MORAVEL__.invoke;
  const text = (message) => (message === undefined ? '' : String(message));
  window.alert = function alert(message) {
    invoke('plugin:dialog|message', { message: text(message) }).catch(() => {});
  };
  window.confirm = function confirm(message) {
    return invoke('plugin:dialog|confirm', { message: text(message) });
  };
})();
)JS";

// The keydown listener needs a document, so it is added once the document has left the "loading"
// state. The one-time readystatechange listener removes itself after adding it.
constexpr std::string_view inspector_key_source = R"JS((() => {
  'use strict';
  const invoke = window.__MORAVEL__.invoke;
  const listen = () => document.addEventListener('keydown', (event) => {
    if (event.ctrlKey && event.shiftKey && event.code === 'KeyI') invoke(@TOGGLE@).catch(() => {});
  });
  if (document.readyState !== 'loading') {
    listen();
    return;
  }
  document.addEventListener('readystatechange', function interactive() {
    if (document.readyState === 'loading') return;
    document.removeEventListener('readystatechange', interactive);
    listen();
  });
})();
)JS";

// The level is kept as a count of 0.2 steps from 1. For example, a start level of 1.25 gives steps
// = round(1.25) = 1, which is level 1.2. Ctrl+= then sends 1.4 and Ctrl+0 sends 1. The while loops
// pull the step count back inside lowest..highest before each call. The wheel listener is
// non-passive so that preventDefault can stop the browser's own Ctrl+wheel handling.
constexpr std::string_view zoom_source = R"JS((() => {
  'use strict';
  const invoke = window.__MORAVEL__.invoke;
  const step = 0.2;
  const lowest = @MIN@;
  const highest = @MAX@;
  // Whole steps from 1 keep the levels exact: 1.2, 1.4, ... rather than 1.4000000000000001.
  let steps = Math.round((@CURRENT@ - 1) / step);
  const level = () => Math.round((1 + steps * step) * 100) / 100;
  const zoom = (change) => {
    if (change === 0) steps = 0; else steps += change;
    while (level() < lowest) steps += 1;
    while (level() > highest) steps -= 1;
    invoke(@SET_ZOOM@, { value: level() }).catch(() => {});
  };
  const keys = { '-': -1, '=': 1, '+': 1, '0': 0 };
  window.addEventListener('keydown', (event) => {
    if (!event.ctrlKey || !Object.prototype.hasOwnProperty.call(keys, event.key)) return;
    zoom(keys[event.key]);
  });
  window.addEventListener('wheel', (event) => {
    if (!event.ctrlKey) return;
    event.preventDefault();
    if (event.deltaY < 0) zoom(1); else if (event.deltaY > 0) zoom(-1);
  }, { passive: false });
})();
)JS";

}  // namespace

std::string js_string(std::string_view text) {
  // JSON text is a JavaScript literal, except for U+2028 and U+2029 in old engines; escaping
  // non-ASCII keeps those out.
  return nlohmann::json(std::string(text)).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

// The label is fixed into the script, so each window gets its own copy. The key is not placed
// here, so page-world code never sees it.
std::string bridge_core_script(std::string_view window_label) {
  return fill(core_source, {{"@REPLY@", js_string(reply_event)},
                            {"@CALL@", js_string(call_event)},
                            {"@HELLO@", js_string(hello_event)},
                            {"@READY@", js_string(ready_event)},
                            {"@LABEL@", js_string(window_label)}});
}

// Only this relay, which runs in the bridge world, carries the key. It registers its listeners in
// the capture phase, then announces ready both at once and on every hello, so the core starts
// sending whichever script runs first.
std::string bridge_relay_script(const BridgeKey& key, std::string_view handler_name) {
  return fill(relay_source, {{"@HANDLER@", js_string(handler_name)},
                             {"@KEY@", js_string(key.text())},
                             {"@CALL@", js_string(call_event)},
                             {"@REPLY@", js_string(reply_event)},
                             {"@HELLO@", js_string(hello_event)},
                             {"@READY@", js_string(ready_event)}});
}

// An opener origin that no document has means the script returns before adding its listener.
std::string link_opening_script(std::string_view opener_origin) {
  return fill(link_source,
              {{"@OPEN_URL@", js_string(command::open_url)}, {"@OPENER_ORIGIN@", js_string(opener_origin)}});
}

std::string dialog_script() { return std::string(dialog_source); }

std::string inspector_key_script() {
  return fill(inspector_key_source, {{"@TOGGLE@", js_string(command::toggle_devtools)}});
}

std::string zoom_keys_script(double current) {
  return fill(zoom_source, {{"@MIN@", fmt::format("{}", min_zoom)},
                            {"@MAX@", fmt::format("{}", max_zoom)},
                            {"@CURRENT@", fmt::format("{}", current)},
                            {"@SET_ZOOM@", js_string(command::set_zoom)}});
}

}  // namespace moravel::page_bridge
