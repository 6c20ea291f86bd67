// Moravel reference writing app.
//
// A small, self-contained writing page: drafts in localStorage, a title and body editor, word
// count, autosave and a quick-capture panel. It speaks the desktop shell's page contract:
//   - "moravel:quit" / "moravel:reload" on window: save every draft, then acknowledge by
//     navigating to /__shell/flushed?event=quit (or event=reload). The shell cancels that
//     navigation, so the page stays.
//   - "moravel:capture" on window: open the quick-capture panel.
//   - window.__MORAVEL__.invoke(command, args), when present, for notifications and for opening
//     the online guide. Everything works in a plain browser tab too.
//
// When the server runs in test mode it marks the document (data-test-mode="on"); the page then
// reports what it observes to /__test/report and carries out a fixed set of actions that tests
// queue on /__test/command. Outside test mode none of that code runs.
(() => {
  'use strict';

  const STORAGE_KEY = 'moravel.drafts.v1';
  const ACK_PATH = '/__shell/flushed';
  const AUTOSAVE_MS = 700;
  const FLUSH_EVENTS = { 'moravel:quit': 'quit', 'moravel:reload': 'reload' };

  const testMode = document.documentElement.dataset.testMode === 'on';
  const pageId = Math.random().toString(36).slice(2, 10) + Date.now().toString(36);

  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const $ = (id) => document.getElementById(id);

  // ---------------------------------------------------------------------------------------
  // Test probe: reports to the server and reads the behaviour config. Inert outside test mode.

  const DEFAULT_CONFIG = { ack: true, ack_delay_ms: 0, ack_query: null, ack_path: null, ack_origin: null, quick_ack: false, command_seq: 0 };
  // The configuration as read at load, for behaviour that must not wait for the network.
  let loadConfig = DEFAULT_CONFIG;

  const probe = {
    // Resolves once the server has the report (or the request failed), so that callers can
    // make sure a report lands before the page navigates away. A keepalive request that is in
    // flight when the page starts to leave is handed over and never settles for the page if the
    // navigation is then refused, so no report is waited for longer than a few seconds.
    report(kind, data) {
      return Promise.race([this.send(kind, data), sleep(5000)]);
    },

    async send(kind, data) {
      if (!testMode) return;
      const record = Object.assign({ kind, page: pageId, href: location.href, t: performance.now(), wall: Date.now() }, data);
      try {
        const res = await fetch('/__test/report', {
          method: 'POST',
          keepalive: true,
          cache: 'no-store',
          headers: { 'Content-Type': 'application/json' },
          body: JSON.stringify(record),
        });
        // Read to the end, so that no load of ours is still open afterwards (a print waits for
        // the page's loads to finish).
        await res.arrayBuffer();
      } catch (err) {
        // The server is gone or the page is unloading; nothing useful to do.
      }
    },

    async config() {
      if (!testMode) return DEFAULT_CONFIG;
      try {
        const res = await fetch('/__test/config', { cache: 'no-store' });
        if (res.ok) return Object.assign({}, DEFAULT_CONFIG, await res.json());
      } catch (err) {
        // Fall back to the ordinary behaviour.
      }
      return DEFAULT_CONFIG;
    },
  };

  // ---------------------------------------------------------------------------------------
  // Draft store

  const store = {
    drafts: [],
    currentId: null,
    lastError: null,

    load() {
      let parsed = null;
      try {
        parsed = JSON.parse(localStorage.getItem(STORAGE_KEY) || 'null');
      } catch (err) {
        parsed = null;
      }
      if (parsed && Array.isArray(parsed.drafts)) {
        this.drafts = parsed.drafts.filter((d) => d && typeof d.id === 'string');
        this.currentId = parsed.currentId;
      }
      if (this.drafts.length === 0) this.create(welcomeDraft());
      if (!this.current()) this.currentId = this.drafts[0].id;
    },

    // Writes every draft; returns whether it worked. Synchronous on purpose: a flush must be
    // complete before the page acknowledges it.
    save() {
      try {
        localStorage.setItem(STORAGE_KEY, JSON.stringify({ drafts: this.drafts, currentId: this.currentId }));
        this.lastError = null;
        return true;
      } catch (err) {
        this.lastError = String(err && err.message || err);
        return false;
      }
    },

    current() {
      return this.drafts.find((d) => d.id === this.currentId) || null;
    },

    create(fields) {
      const draft = Object.assign({
        id: 'd' + Math.random().toString(36).slice(2, 10),
        title: '',
        body: '',
        updated: Date.now(),
      }, fields);
      this.drafts.unshift(draft);
      this.currentId = draft.id;
      return draft;
    },

    remove(id) {
      this.drafts = this.drafts.filter((d) => d.id !== id);
      if (this.drafts.length === 0) this.create({});
      if (!this.current()) this.currentId = this.drafts[0].id;
    },
  };

  function welcomeDraft() {
    return {
      title: 'A quiet place to write',
      body: 'Everything you type here is saved on this device as you go.\n\n' +
        'Start a new draft from the sidebar, or press Ctrl+Alt+Shift+O anywhere to capture a thought.',
    };
  }

  // ---------------------------------------------------------------------------------------
  // Editor UI

  let autosaveTimer = null;

  function countWords(text) {
    const words = text.trim().split(/\s+/u).filter(Boolean);
    return words.length;
  }

  function setSaveState(state) {
    const el = $('save-state');
    el.dataset.state = state;
    el.textContent = { saved: 'Saved', dirty: 'Editing…', error: 'Could not save' }[state];
  }

  function relativeTime(ms) {
    const diff = Math.max(0, Date.now() - ms);
    if (diff < 60_000) return 'just now';
    if (diff < 3_600_000) return Math.floor(diff / 60_000) + ' min ago';
    if (diff < 86_400_000) return Math.floor(diff / 3_600_000) + ' h ago';
    return new Date(ms).toLocaleDateString();
  }

  function renderList() {
    const list = $('draft-list');
    list.replaceChildren();
    for (const draft of store.drafts) {
      const li = document.createElement('li');
      li.dataset.id = draft.id;
      if (draft.id === store.currentId) li.classList.add('active');
      const name = document.createElement('span');
      name.className = 'draft-name';
      name.textContent = draft.title.trim() || firstLine(draft.body) || 'Untitled';
      const meta = document.createElement('span');
      meta.className = 'draft-meta';
      meta.textContent = countWords(draft.body) + ' words · ' + relativeTime(draft.updated);
      li.append(name, meta);
      list.append(li);
    }
  }

  function firstLine(text) {
    return text.trim().split('\n', 1)[0].slice(0, 60);
  }

  function renderEditor() {
    const draft = store.current();
    $('draft-title').value = draft ? draft.title : '';
    $('draft-body').value = draft ? draft.body : '';
    updateWordCount();
  }

  function updateWordCount() {
    const n = countWords($('draft-body').value);
    $('word-count').textContent = n === 1 ? '1 word' : n + ' words';
  }

  function saveNow() {
    clearTimeout(autosaveTimer);
    autosaveTimer = null;
    const ok = store.save();
    setSaveState(ok ? 'saved' : 'error');
    return ok;
  }

  function onEdit() {
    const draft = store.current();
    if (!draft) return;
    draft.title = $('draft-title').value;
    draft.body = $('draft-body').value;
    draft.updated = Date.now();
    updateWordCount();
    setSaveState('dirty');
    clearTimeout(autosaveTimer);
    autosaveTimer = setTimeout(() => { saveNow(); renderList(); }, AUTOSAVE_MS);
  }

  function selectDraft(id) {
    if (id === store.currentId) return;
    saveNow();
    store.currentId = id;
    store.save();
    renderList();
    renderEditor();
  }

  // ---------------------------------------------------------------------------------------
  // Views: the editor at every path, the help text at /help.

  function showView() {
    const help = location.pathname === '/help';
    $('help-view').hidden = !help;
    $('editor-view').hidden = help;
  }

  // ---------------------------------------------------------------------------------------
  // Quick capture

  function openCapture() {
    $('capture').hidden = false;
    const text = $('capture-text');
    text.focus();
  }

  function closeCapture() {
    $('capture').hidden = true;
    $('capture-text').value = '';
  }

  function saveCapture() {
    const text = $('capture-text').value.trim();
    if (text) {
      saveNow();
      store.create({ title: firstLine(text), body: text });
      saveNow();
      renderList();
      renderEditor();
    }
    closeCapture();
  }

  // ---------------------------------------------------------------------------------------
  // Shell page contract

  function ackUrl(kind, cfg) {
    const origin = cfg.ack_origin || location.origin;
    const path = cfg.ack_path || ACK_PATH;
    const query = cfg.ack_query != null ? cfg.ack_query : 'event=' + kind;
    return origin + path + (query ? '?' + query : '');
  }

  async function onFlushEvent(event) {
    const receivedAt = performance.now();
    const kind = FLUSH_EVENTS[event.type];
    // Save first: nothing below may delay getting the drafts to storage.
    const ok = saveNow();
    if (loadConfig.quick_ack && loadConfig.ack) {
      // What a page outside the tests does: acknowledge at once. The reports go out unawaited.
      const url = ackUrl(kind, loadConfig);
      probe.report('event', { name: event.type, t: receivedAt });
      probe.report('ack', { event: kind, url });
      location.href = url;
      return;
    }
    await probe.report('event', { name: event.type, t: receivedAt });
    await probe.report('drafts-saved', { reason: kind, ok, count: store.drafts.length, error: store.lastError });
    const cfg = await probe.config();
    if (!cfg.ack) return;
    if (cfg.ack_delay_ms > 0) await sleep(cfg.ack_delay_ms);
    const url = ackUrl(kind, cfg);
    // The report has to reach the server before the navigation starts.
    await probe.report('ack', { event: kind, url });
    location.href = url;
  }

  async function onCaptureEvent(event) {
    const receivedAt = performance.now();
    openCapture();
    await probe.report('event', { name: event.type, t: receivedAt });
  }

  function bridge() {
    const b = window.__MORAVEL__;
    return b && typeof b.invoke === 'function' ? b : null;
  }

  function wireBridgeControls() {
    const b = bridge();
    if (!b) return;
    const notify = $('notify-me');
    notify.hidden = false;
    notify.addEventListener('click', () => {
      const draft = store.current();
      const words = draft ? countWords(draft.body) : 0;
      b.invoke('plugin:notification|notify', {
        options: { title: 'Moravel', body: 'Your draft is saved (' + words + ' words).' },
      }).catch(() => { /* the shell may refuse; nothing to show */ });
    });
    const help = $('open-help');
    help.hidden = false;
    help.addEventListener('click', () => {
      b.invoke('plugin:opener|open_url', { url: 'https://moravel.test/guide' }).catch(() => {});
    });
  }

  // ---------------------------------------------------------------------------------------
  // Test actions: a fixed set, no arbitrary script.

  // Starts opening `url` one way and resolves with what the page saw of it.
  function openOne(url, way) {
    if (way === 'bridge') {
      const b = bridge();
      if (!b) return Promise.resolve({ url, way, state: 'no-bridge' });
      return b.invoke('plugin:opener|open_url', { url }).then(
        () => ({ url, way, state: 'resolved' }),
        (error) => ({ url, way, state: 'rejected', error: String(error) }));
    }
    if (way === 'link') {
      const a = document.createElement('a');
      a.setAttribute('href', url);
      $('test-links').append(a);
      a.click();
      a.remove();
    } else {
      location.href = url;
    }
    return Promise.resolve({ url, way, state: 'started' });
  }

  // Starts every open at once, in this task, so that a user's click covers all of them.
  function openAll(urls, via) {
    const ways = via === 'mixed' ? ['link', 'bridge', 'location'] : [via];
    return Promise.all(urls.map((url, n) => openOne(url, ways[n % ways.length])));
  }

  // A box at (200, 200)-(600, 400) of the page, on top, for a real click.
  function place(element) {
    element.id = 'placed-link';
    element.style.cssText = 'position:fixed;left:200px;top:200px;width:400px;height:200px;z-index:2147483647;' +
      'display:block;background:#ffd;border:2px solid #886;box-sizing:border-box;margin:0;padding:0;';
    const old = $('placed-link');
    if (old) old.remove();
    document.body.append(element);
  }

  const settled = (promise, since) => promise.then((outcome) => Object.assign(outcome, { ms: performance.now() - since }));

  // Reports that must land even while the page's requests are being ended by a navigation.
  async function reportSurely(kind, data) {
    for (let attempt = 0; attempt < 20; attempt += 1) {
      try {
        const res = await fetch('/__test/report', {
          method: 'POST', cache: 'no-store', headers: { 'Content-Type': 'application/json' },
          body: JSON.stringify(Object.assign({ kind, page: pageId, href: location.href, t: performance.now() }, data)),
        });
        await res.arrayBuffer();
        if (res.ok) return;
      } catch (err) {
        // Ended with the page's other requests; try again.
      }
      await sleep(250);
    }
  }

  async function runCommand(cmd) {
    const base = { cmd: cmd.seq, action: cmd.action };
    switch (cmd.action) {
      case 'ping':
        await probe.report('command-result', Object.assign(base, {
          ok: true,
          bridge: bridge() !== null,
          // Whether a click or key of the user's still counts for the page (a few seconds).
          activated: Boolean(navigator.userActivation && navigator.userActivation.isActive),
          title: document.title,
          drafts: store.drafts.length,
        }));
        break;
      case 'navigate':
        await probe.report('command-result', Object.assign(base, { url: cmd.url, stage: 'navigating' }));
        try {
          location.href = cmd.url;
        } catch (err) {
          await probe.report('command-result', Object.assign({}, base, { url: cmd.url, stage: 'failed', ok: false, error: String(err) }));
          break;
        }
        // The window may refuse the page it was sent to and keep this one: say so surely.
        await reportSurely('command-result', Object.assign({}, base, { url: cmd.url, stage: 'assigned', ok: true }));
        break;
      case 'click-link': {
        const a = document.createElement('a');
        a.setAttribute('href', cmd.url);
        if (cmd.target) a.target = cmd.target;
        a.textContent = cmd.url;
        $('test-links').append(a);
        await probe.report('command-result', Object.assign(base, { url: cmd.url, target: cmd.target || '', stage: 'clicking' }));
        const notCancelled = a.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, composed: true, button: 0, view: window }));
        await probe.report('command-result', Object.assign({}, base, { url: cmd.url, stage: 'clicked', ok: true, defaultPrevented: !notCancelled }));
        break;
      }
      case 'reload':
        await probe.report('command-result', Object.assign(base, { stage: 'reloading' }));
        location.reload();
        break;
      case 'navigate-many': {
        // A page script that opens a run of addresses on its own, one after another.
        const interval = cmd.interval_ms || 0;
        await probe.report('command-result', Object.assign(base, { count: cmd.urls.length, stage: 'navigating' }));
        for (const url of cmd.urls) {
          location.href = url;
          if (interval > 0) await sleep(interval);
        }
        await reportSurely('command-result', Object.assign({}, base, { stage: 'assigned', ok: true }));
        break;
      }
      case 'place-link': {
        // A plain link, in view and on top, for the test to click with the real pointer.
        const a = document.createElement('a');
        a.setAttribute('href', cmd.url);
        a.textContent = 'placed link';
        place(a);
        await probe.report('command-result', Object.assign(base, { url: cmd.url, stage: 'placed', ok: true }));
        break;
      }
      case 'open-many': {
        // A page script that opens a run of addresses at once, with no user action.
        await probe.report('command-result', Object.assign(base, { count: cmd.urls.length, stage: 'opening' }));
        const results = await openAll(cmd.urls, cmd.via);
        await reportSurely('command-result', Object.assign({}, base, { stage: 'opened', ok: true, results }));
        break;
      }
      case 'place-opener': {
        // One button whose click handler opens every address: what one real click unlocks.
        const button = document.createElement('button');
        button.type = 'button';
        button.textContent = 'open them all';
        button.addEventListener('click', async () => {
          const results = await openAll(cmd.urls, cmd.via);
          await reportSurely('command-result', Object.assign({}, base, { stage: 'clicked', ok: true, results }));
        });
        place(button);
        await probe.report('command-result', Object.assign(base, { stage: 'placed', ok: true }));
        break;
      }
      case 'embed': {
        // A frame of another page, where a real click can reach it.
        const frame = document.createElement('iframe');
        if (cmd.sandbox !== undefined) frame.setAttribute('sandbox', cmd.sandbox);
        frame.src = cmd.url;
        place(frame);
        await probe.report('command-result', Object.assign(base, { url: cmd.url, stage: 'embedded', ok: true }));
        break;
      }
      case 'navigate-pending': {
        // Leaves the page by script while a request and a bridge call still wait for answers;
        // reports when each settled, counted from the navigation.
        const b = bridge();
        const fetching = fetch('/__test/slow?ms=20000', { cache: 'no-store' }).then((res) => res.text()).then(
          () => ({ state: 'resolved' }), (error) => ({ state: 'rejected', error: String(error) }));
        const calling = b ? b.invoke('plugin:notification|is_permission_granted', {}).then(
          (value) => ({ state: 'resolved', value }), (error) => ({ state: 'rejected', error: String(error) }))
          : Promise.resolve({ state: 'no-bridge' });
        const navigatedAt = performance.now();
        location.href = cmd.url;
        const late = (ms) => sleep(ms).then(() => ({ state: 'pending' }));
        const [fetched, called] = await Promise.all([
          Promise.race([settled(fetching, navigatedAt), late(25000)]),
          Promise.race([settled(calling, navigatedAt), late(25000)]),
        ]);
        await reportSurely('command-result', Object.assign({}, base, { stage: 'settled', ok: true, fetch: fetched, bridge: called }));
        break;
      }
      case 'print':
        // window.print() returns once the print dialog has been dealt with. WebKit defers a print
        // until the page has no load in flight, so it runs here, between two polls.
        await probe.report('command-result', Object.assign(base, { stage: 'printing' }));
        window.print();
        await probe.report('command-result', Object.assign({}, base, { stage: 'printed', ok: true }));
        break;
      default:
        await probe.report('command-result', Object.assign(base, { ok: false, error: 'unknown action' }));
    }
  }

  async function commandLoop(after) {
    for (;;) {
      let cmd = null;
      try {
        const res = await fetch('/__test/command?after=' + after, { cache: 'no-store' });
        if (res.status === 200) cmd = await res.json();
        else if (res.status !== 204) await sleep(500);
      } catch (err) {
        await sleep(500);
      }
      if (!cmd) continue;
      after = cmd.seq;
      try {
        await runCommand(cmd);
      } catch (err) {
        await probe.report('command-result', { cmd: cmd.seq, action: cmd.action, ok: false, error: String(err) });
      }
    }
  }

  function navigationTiming() {
    const entry = performance.getEntriesByType('navigation')[0];
    if (!entry) return null;
    const pick = ['type', 'startTime', 'fetchStart', 'requestStart', 'responseStart', 'responseEnd',
      'domInteractive', 'domContentLoadedEventEnd', 'loadEventStart', 'duration'];
    const out = {};
    for (const key of pick) out[key] = entry[key];
    out.timeOrigin = performance.timeOrigin;
    return out;
  }

  // Drags over the page, as the page sees them. Drops are accepted anywhere, so that a drop the
  // shell let through would surely arrive here.
  function watchDrags() {
    window.addEventListener('dragenter', (e) => {
      probe.report('drag-enter', { types: Array.from(e.dataTransfer ? e.dataTransfer.types : []) });
    });
    window.addEventListener('dragover', (e) => e.preventDefault());
    window.addEventListener('drop', (e) => {
      e.preventDefault();
      const dt = e.dataTransfer;
      probe.report('drop', {
        types: Array.from(dt ? dt.types : []),
        files: dt ? dt.files.length : 0,
        text: dt ? dt.getData('text/plain').slice(0, 200) : '',
      });
    });
  }

  async function startProbe() {
    watchDrags();
    window.addEventListener('error', (e) => {
      probe.report('page-error', { message: String(e.message), source: String(e.filename || ''), line: e.lineno || 0 });
    });
    window.addEventListener('unhandledrejection', (e) => {
      probe.report('page-error', { message: String(e.reason) });
    });
    const cfg = await probe.config();
    loadConfig = cfg;
    if (document.readyState !== 'complete') {
      await new Promise((resolve) => window.addEventListener('load', resolve, { once: true }));
    }
    // Wait one tick so that loadEventEnd is filled in.
    await sleep(0);
    await probe.report('load', {
      timing: navigationTiming(),
      bridge: bridge() !== null,
      drafts: store.drafts.length,
      userAgent: navigator.userAgent,
    });
    const scheme = window.matchMedia('(prefers-color-scheme: dark)');
    probe.report('color-scheme', { dark: scheme.matches });
    scheme.addEventListener('change', (e) => probe.report('color-scheme', { dark: e.matches }));
    commandLoop(cfg.command_seq || 0);
  }

  // ---------------------------------------------------------------------------------------
  // Start

  function init() {
    store.load();
    renderList();
    renderEditor();
    setSaveState('saved');
    showView();

    $('draft-title').addEventListener('input', onEdit);
    $('draft-body').addEventListener('input', onEdit);
    $('new-draft').addEventListener('click', () => {
      saveNow();
      store.create({});
      saveNow();
      renderList();
      renderEditor();
      $('draft-title').focus();
    });
    $('delete-draft').addEventListener('click', () => {
      const draft = store.current();
      if (!draft) return;
      store.remove(draft.id);
      saveNow();
      renderList();
      renderEditor();
    });
    $('draft-list').addEventListener('click', (e) => {
      const li = e.target.closest('li[data-id]');
      if (li) selectDraft(li.dataset.id);
    });
    $('capture-form').addEventListener('submit', (e) => { e.preventDefault(); saveCapture(); });
    $('capture-cancel').addEventListener('click', closeCapture);
    document.addEventListener('keydown', (e) => {
      if (e.key === 'Escape' && !$('capture').hidden) closeCapture();
    });
    // Save whatever is pending when the page goes away by other means (a plain browser tab).
    window.addEventListener('pagehide', saveNow);

    for (const name of Object.keys(FLUSH_EVENTS)) window.addEventListener(name, onFlushEvent);
    window.addEventListener('moravel:capture', onCaptureEvent);

    wireBridgeControls();
    if (testMode) startProbe();
  }

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', init);
  else init();
})();
