// Reports the viewport's size at load and whenever it changes (a web inspector docked in the
// window takes part of the web view's room), with the number of Ctrl+Shift+I presses the page
// has seen.
'use strict';

(() => {
  const plan = window.bridgeTest.plan();
  let last = '';
  let count = 0;
  let presses = 0;
  document.addEventListener('keydown', (event) => {
    if (event.ctrlKey && event.shiftKey && event.code === 'KeyI') presses += 1;
  });
  const send = () => {
    const size = { width: window.innerWidth, height: window.innerHeight, presses };
    const text = JSON.stringify(size);
    if (text === last) return;
    last = text;
    count += 1;
    window.bridgeTest.report(Object.assign({ kind: 'bridge-viewport', id: plan.id, change: count }, size)).catch(() => {});
  };
  window.addEventListener('load', () => {
    send();
    setInterval(send, 100);
  });
})();
