// A page of another site, shown in a frame of the app. It reports to its own site that it loaded
// and ran, then does what its plan (JSON in the fragment) says:
//   {id, step, then: "navigate" | "redirect" | "link" | "blank-link", target}
// "navigate" sends this frame to target by script, "redirect" through the server's redirect, and
// "link" shows a link to target over the whole frame, for a real click ("blank-link": one that
// opens in a new window).
'use strict';

(() => {
  const text = decodeURIComponent(location.hash.slice(1));
  const plan = text ? JSON.parse(text) : {};
  const report = (kind, data) => fetch('/__test/report', {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(Object.assign({
      kind, id: plan.id || '', step: plan.step || 1, href: location.href, origin: location.origin,
      framed: window.parent !== window,
    }, data)),
  });
  document.addEventListener('DOMContentLoaded', async () => {
    if (plan.then === 'link' || plan.then === 'blank-link') {
      const link = document.createElement('a');
      link.id = 'frame-link';
      link.href = plan.target;
      if (plan.then === 'blank-link') link.target = '_blank';
      link.textContent = 'a link inside the frame';
      document.body.replaceChildren(link);
    }
    await report('frame-loaded', {});
    if (plan.then === 'navigate') location.href = plan.target;
    else if (plan.then === 'redirect') location.href = '/__test/redirect?to=' + encodeURIComponent(plan.target);
  });
})();
