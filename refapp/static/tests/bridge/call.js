// Makes each call of the plan ({id, calls: [[command, args], ...], wait_ms}) in turn and
// reports every answer, with what the page's own world can see of the bridge.
'use strict';

(async () => {
  const plan = window.bridgeTest.plan();
  const results = [];
  for (const [command, args] of plan.calls || []) {
    results.push(await window.bridgeTest.call(command, args, plan.wait_ms || 3000));
  }
  const bridge = window.__MORAVEL__;
  const handlers = window.webkit && window.webkit.messageHandlers;
  await window.bridgeTest.report({
    kind: 'bridge-calls',
    id: plan.id,
    results,
    seen: {
      bridge: typeof bridge,
      frozen: bridge ? Object.isFrozen(bridge) : null,
      keys: bridge ? Object.keys(bridge).sort() : [],
      inShell: bridge ? bridge.inShell : null,
      labels: bridge ? [bridge.metadata.currentWindow.label, bridge.metadata.currentWebview.label] : [],
      messageHandler: Boolean(handlers && handlers.moravelBridge),
    },
  });
})();
