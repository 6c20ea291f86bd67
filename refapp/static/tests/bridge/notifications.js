// Reads and tries to set Notification.permission, asks for permission, then creates the
// notifications of the plan ({id, notifications: [[title, options], ...]}; a null title is
// left out, a null options object too). With `reuse: {titles, options}` it then creates one
// notification per title, all with the one options object, as a page that keeps its settings
// in one place does.
'use strict';

(async () => {
  const plan = window.bridgeTest.plan();
  const atStart = Notification.permission;
  // A shell may settle the permission only after the page starts; give it a moment.
  const deadline = performance.now() + 3000;
  while (Notification.permission === 'default' && performance.now() < deadline) {
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  const afterLoad = Notification.permission;
  let assignError = null;
  try {
    Notification.permission = 'denied';
  } catch (error) {
    assignError = { name: error.name, message: error.message };
  }
  const requested = await Notification.requestPermission();
  const rejections = [];
  window.addEventListener('unhandledrejection', (event) => rejections.push(String(event.reason)));
  const created = [];
  for (const [title, options] of plan.notifications || []) {
    let made;
    if (title === null) made = new Notification();
    else if (options === null) made = new Notification(title);
    else made = new Notification(title, options);
    created.push({ object: typeof made, optionsFrozen: options ? Object.isFrozen(options) : null });
  }
  const reuse = [];
  let reusedOptions = null;
  if (plan.reuse) {
    const shared = plan.reuse.options;
    for (const title of plan.reuse.titles) {
      try {
        new Notification(title, shared);  // eslint-disable-line no-new
        reuse.push({ title, error: null });
      } catch (error) {
        reuse.push({ title, error: `${error.name}: ${error.message}` });
      }
    }
    reusedOptions = { frozen: Object.isFrozen(shared), keys: Object.keys(shared) };
  }
  await new Promise((resolve) => setTimeout(resolve, 500));
  await window.bridgeTest.report({
    kind: 'bridge-notifications',
    id: plan.id,
    atStart,
    afterLoad,
    afterAssign: Notification.permission,
    assignError,
    requested,
    afterRequest: Notification.permission,
    created,
    reuse,
    reusedOptions,
    rejections,
  });
})();
