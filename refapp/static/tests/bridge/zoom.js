// Reports the page's view of its zoom (the window's outer width over the viewport's
// width) and its scroll position whenever either changes, and the zoom keys as the page saw
// them, to show that the shell's handler did not cancel them.
'use strict';

(() => {
  const plan = window.bridgeTest.plan();
  let last = '';
  const keys = [];
  let wheels = 0;
  const state = () => ({
    zoom: Math.round((window.outerWidth / window.innerWidth) * 100) / 100,
    scrollY: Math.round(window.scrollY),
    keys: keys.slice(),
    wheels,
  });
  const send = (reason) => {
    const now = state();
    const text = JSON.stringify(now);
    if (reason === 'change' && text === last) return;
    last = text;
    window.bridgeTest.report(Object.assign({ kind: 'bridge-zoom', id: plan.id, reason }, now)).catch(() => {});
  };
  window.addEventListener('keydown', (event) => {
    if (event.ctrlKey) keys.push({ key: event.key, defaultPrevented: event.defaultPrevented });
  });
  window.addEventListener('wheel', (event) => { if (event.ctrlKey) wheels += 1; });
  window.addEventListener('load', () => {
    send('load');
    setInterval(() => send('change'), 100);
  });
})();
