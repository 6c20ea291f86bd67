// Shared by the bridge test pages: where results go. A top-level page posts them to the
// reference server's report route; a framed page hands them to its parent, which may sit on
// another origin (or the frame may have none) and reports them for it.
'use strict';

window.bridgeTest = {
  // Resolves once a top-level page listens for the tests' navigate commands, as the app's own
  // page does: from the command number current when it started.
  ready: null,

  plan() {
    if (window.BRIDGE_SPEC) return window.BRIDGE_SPEC;
    const text = decodeURIComponent(location.hash.slice(1));
    return text ? JSON.parse(text) : {};
  },

  async report(record) {
    await window.bridgeTest.ready;
    const full = Object.assign({ origin: String(self.origin), locationOrigin: location.origin, href: location.href }, record);
    if (window.parent !== window) {
      window.parent.postMessage({ bridgeTestReport: full }, '*');
      return;
    }
    await fetch('/__test/report', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(full),
    });
  },

  // One call, settled or given up after `waitMs`.
  async call(command, args, waitMs) {
    const bridge = window.__MORAVEL__;
    if (!bridge || typeof bridge.invoke !== 'function') return { cmd: command, state: 'no-bridge' };
    let answer;
    try {
      answer = bridge.invoke(command, args).then(
        (value) => ({ state: 'resolved', value: value === undefined ? '<undefined>' : value }),
        (error) => ({ state: 'rejected', error: typeof error === 'string' ? error : String(error), type: typeof error }));
    } catch (error) {
      answer = Promise.resolve({ state: 'threw', error: String(error) });
    }
    const timeout = new Promise((resolve) => setTimeout(() => resolve({ state: 'pending' }), waitMs));
    return Object.assign({ cmd: command }, await Promise.race([answer, timeout]));
  },
};

// Only "navigate" is offered: enough for a test to move the window on from a test page.
window.bridgeTest.ready = (async () => {
  if (window.parent !== window || location.protocol !== 'https:') return;
  let after = 0;
  try {
    const config = await (await fetch('/__test/config', { cache: 'no-store' })).json();
    after = config.command_seq || 0;
  } catch (error) {
    return;
  }
  (async () => {
    for (;;) {
      let command = null;
      try {
        const response = await fetch('/__test/command?after=' + after, { cache: 'no-store' });
        if (response.status === 200) command = await response.json();
        else if (response.status !== 204) await new Promise((resolve) => setTimeout(resolve, 500));
      } catch (error) {
        await new Promise((resolve) => setTimeout(resolve, 500));
      }
      if (!command) continue;
      after = command.seq;
      if (command.action === 'navigate') location.href = command.url;
    }
  })();
})();
