// alert() must return at once and show nothing; confirm() must return a promise that the
// shell rejects.
'use strict';

(async () => {
  const plan = window.bridgeTest.plan();
  const started = performance.now();
  const alerted = window.alert('Saved?');
  const afterAlert = performance.now() - started;
  const confirmed = window.confirm('Really?');
  const settled = await Promise.race([
    Promise.resolve(confirmed).then((value) => ({ state: 'resolved', value: String(value) }),
      (error) => ({ state: 'rejected', error: typeof error === 'string' ? error : String(error) })),
    new Promise((resolve) => setTimeout(() => resolve({ state: 'pending' }), 3000)),
  ]);
  await window.bridgeTest.report({
    kind: 'bridge-dialogs',
    id: plan.id,
    alertReturned: alerted === undefined ? 'undefined' : String(alerted),
    alertMs: afterAlert,
    confirmTruthy: Boolean(confirmed),
    confirmIsPromise: confirmed instanceof Promise,
    confirm: settled,
  });
})();
