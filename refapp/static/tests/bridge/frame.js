// Embeds one frame ({id, src} or {id, sandboxed: true, calls}) and reports its results, marked
// as coming from the frame, together with this page's own origin.
'use strict';

(() => {
  const plan = window.bridgeTest.plan();
  window.addEventListener('message', (event) => {
    const record = event.data && event.data.bridgeTestReport;
    if (!record) return;
    window.bridgeTest.report(Object.assign({}, record, { framed: true, parentOrigin: location.origin, messageOrigin: event.origin }));
  });
  const frame = document.createElement('iframe');
  if (plan.sandboxed) {
    // No allow-same-origin: the frame's document has an opaque origin.
    frame.setAttribute('sandbox', 'allow-scripts');
    const inner = JSON.stringify({ id: plan.id, calls: plan.calls, wait_ms: plan.wait_ms }).replace(/</g, '\\u003c');
    frame.srcdoc = '<!doctype html><script>window.BRIDGE_SPEC = ' + inner + ';</script>' +
      '<script src="' + location.origin + '/tests/bridge/report.js"></script>' +
      '<script src="' + location.origin + '/tests/bridge/call.js"></script>';
  } else {
    frame.src = plan.src;
  }
  document.addEventListener('DOMContentLoaded', () => document.body.append(frame));
})();
