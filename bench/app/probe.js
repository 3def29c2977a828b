// Installed in the page before its own scripts (Chromium) or right after it loads (the desktop
// window): records what an operator feels, in the page's own clock (performance.now()).
//   window.__qb.arm(watch)   before an action: watches for the DOM state that shows its result
//   window.__qb.result(id)   the input event's time, when the state appeared, and the next painted frame
//   window.__qb.tasks(from, to)  main-thread tasks over 50 ms in a window of time
// Where the engine has no Long Tasks API (WebKitGTK), a probe of chained MessageChannel messages
// stands in: a gap between two of its messages over 50 ms is a task that long, near enough.
(() => {
  if (window.__qb) return;
  const LONG_MS = 50;
  const qb = {
    long_tasks: [],
    gaps: [],
    watches: [],
    usable: null,
    lists_open: null,
    has_long_task_api: false,
  };
  window.__qb = qb;

  try {
    const observer = new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) qb.long_tasks.push([entry.startTime, entry.duration]);
    });
    observer.observe({ type: 'longtask', buffered: true });
    qb.has_long_task_api = PerformanceObserver.supportedEntryTypes?.includes('longtask') ?? false;
  } catch {
    qb.has_long_task_api = false;
  }

  // Gap probe: only while asked for, as it keeps the thread from idling.
  let probing = false;
  const channel = new MessageChannel();
  let last_beat = 0;
  channel.port1.onmessage = () => {
    const now = performance.now();
    if (now - last_beat > LONG_MS) qb.gaps.push([last_beat, now - last_beat]);
    last_beat = now;
    if (probing) channel.port2.postMessage(0);
  };
  qb.start_gap_probe = () => {
    if (probing) return;
    probing = true;
    last_beat = performance.now();
    channel.port2.postMessage(0);
  };
  qb.stop_gap_probe = () => {
    probing = false;
  };

  /** Runs `done(time)` just after the next frame is painted (a task posted from its animation frame). */
  const after_next_paint = (done) => {
    requestAnimationFrame(() => {
      const painted = new MessageChannel();
      painted.port1.onmessage = () => done(performance.now());
      painted.port2.postMessage(0);
    });
  };

  const text_of = (selector) => {
    const el = document.querySelector(selector);
    return el ? el.textContent : null;
  };
  // kinds: present (selector matches), absent, text (equals), contains, changed (differs from arming)
  const holds = (w) => {
    const text = text_of(w.selector);
    switch (w.kind) {
      case 'present':
        return text !== null && (!w.enabled || !document.querySelector(w.selector).disabled);
      case 'absent':
        return text === null;
      case 'text':
        return text !== null && text.trim() === w.text;
      case 'contains':
        return text !== null && text.includes(w.text);
      case 'changed':
        return text !== null && text !== w.initial;
      default:
        return false;
    }
  };
  const pending = () => qb.watches.some((w) => w.dom === null);
  const check = () => {
    for (const w of qb.watches) {
      if (w.dom !== null || (w.after_input && w.input === null)) continue;
      if (!holds(w)) continue;
      w.dom = performance.now();
      after_next_paint((t) => (w.painted = t));
    }
    if (!pending()) watching.disconnect();
  };
  // Observes only while a watch waits, so the page's own work is not slowed in between.
  const watching = new MutationObserver(check);
  const watch_dom = () => watching.observe(document, { subtree: true, childList: true, characterData: true, attributes: true });

  /** `after_input`: the state counts only once an input event came after arming. */
  qb.arm = (watch) => {
    const w = { kind: 'present', after_input: true, ...watch, input: null, dom: null, painted: null, armed: performance.now() };
    if (w.kind === 'changed') w.initial = text_of(w.selector);
    qb.watches.push(w);
    watch_dom();
    if (!w.after_input) check();
    return qb.watches.length - 1;
  };
  qb.last_input = null;
  const on_input = (event) => {
    qb.last_input = event.timeStamp;
    for (const w of qb.watches) if (w.input === null && w.dom === null && w.after_input) w.input = event.timeStamp;
  };
  addEventListener('click', on_input, true);
  addEventListener('keydown', on_input, true);

  qb.result = (id) => {
    const w = qb.watches[id];
    return w && w.painted !== null ? { input: w.input, dom: w.dom, painted: w.painted } : null;
  };

  qb.tasks = (from, to) => {
    const source = qb.has_long_task_api ? qb.long_tasks : qb.gaps;
    return source.filter(([start, duration]) => start + duration >= from && start <= to).map(([start, duration]) => ({ start, duration }));
  };
  qb.now = () => performance.now();

  /**
   * Sets qb[field] to the time of the first painted frame on which `selector` matches. A probe
   * installed after that (the desktop window, where WebDriver gets in once the page has loaded)
   * takes the page's own mark instead: set when the state was committed, just before its paint.
   */
  const first_paint_with = (field, selector, mark, watch = {}) => {
    const marked = performance.getEntriesByName(mark, 'mark')[0];
    if (marked && document.querySelector(selector)) {
      qb[field] = marked.startTime;
      qb.marked = [...(qb.marked ?? []), field];
      return;
    }
    const check = () => {
      if (qb[field] !== null || !document.querySelector(selector)) return;
      qb[field] = -1;
      observer.disconnect();
      after_next_paint((t) => (qb[field] = t));
    };
    const observer = new MutationObserver(check);
    observer.observe(document, { subtree: true, childList: true, ...watch });
    check();
  };
  // The counter is usable once its count buttons are on a painted frame.
  first_paint_with('usable', 'button[aria-label="Increase Members count"]', 'qorv:counter-drawn');
  // The counter is drawn while the records are still opening; today's summary says when they are.
  first_paint_with('lists_open', '.today-summary[aria-busy="false"]', 'qorv:records-shown', { attributes: true, attributeFilter: ['aria-busy'] });

})();
