// What the operator does at the counter, timed by the page's probe. `d` drives either Chromium
// (Playwright) or the desktop window (WebDriver): d.eval(fn, arg), d.click(css), d.fill(css, text).
export const SEL = {
  increase: 'button[aria-label="Increase Members count"]',
  generate: 'button[aria-label^="Generate and print ticket for"]',
  confirm: 'button[aria-label^="Confirm and print ticket"]',
  count: 'button[aria-label^="Members count:"]',
  stats: '.today-summary .today-stats',
  chips: '.today-summary .today-chips',
};
export const WINDOW_MS = 3000;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export async function poll(what, probe, timeout_ms = 120_000) {
  const end = Date.now() + timeout_ms;
  for (;;) {
    const value = await probe();
    if (value !== null && value !== undefined && value !== false) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(20);
  }
}

const result = (d, id) => poll(`watch ${id}`, () => d.eval((i) => window.__qb.result(i), id));

/** Main-thread tasks over 50 ms between two page times, once the page's clock has passed the end. */
export async function tasks_between(d, from, to) {
  await poll('the end of the window', () => d.eval((t) => window.__qb.now() >= t, to));
  const tasks = await d.eval(([a, b]) => window.__qb.tasks(a, b), [from, to]);
  return { longest: Math.max(0, ...tasks.map((t) => t.duration)), count: tasks.length, tasks };
}

/**
 * Navigation start to the first painted frame with the counter's buttons, and to the one with the
 * records open (today's summary filled in); the long tasks until then, as the operator may be
 * counting meanwhile.
 */
export async function startup(d) {
  const usable = await poll('a usable counter', () => d.eval(() => (window.__qb.usable > 0 ? window.__qb.usable : null)));
  const lists_open = await poll('the records open', () => d.eval(() => (window.__qb.lists_open > 0 ? window.__qb.lists_open : null)));
  const { longest, tasks } = await tasks_between(d, 0, Math.max(usable, lists_open));
  return { usable, lists_open, longest, sum: tasks.reduce((s, t) => s + t.duration, 0) };
}

/** One ticket: input of the confirming click → painted frame with the counts at 0 (and the summary updated). */
export async function issue_ticket(d) {
  await d.click(SEL.increase);
  await d.click(SEL.generate);
  const ids = await d.eval(
    ([count, stats]) => [window.__qb.arm({ kind: 'text', selector: count, text: '0' }), window.__qb.arm({ kind: 'changed', selector: stats })],
    [SEL.count, SEL.stats],
  );
  await d.click(SEL.confirm);
  const counts = await result(d, ids[0]);
  const summary = await result(d, ids[1]);
  return { input: counts.input, paint: counts.painted - counts.input, dom: counts.dom - counts.input, summary: summary.painted - summary.input };
}

/** A panel entry (commission or expense): the add click → the summary's chips painted anew. */
async function add_entry(d, expand, fields, add) {
  if (expand) await d.click(expand);
  for (const [css, text] of fields) await d.fill(css, text);
  const id = await d.eval(([chips]) => window.__qb.arm({ kind: 'changed', selector: chips }), [SEL.chips]);
  await d.click(add);
  const r = await result(d, id);
  const { longest } = await tasks_between(d, r.input, r.input + WINDOW_MS);
  return { paint: r.painted - r.input, longest };
}

export const add_commission = (d, first) =>
  add_entry(
    d,
    first ? 'button[aria-label="Expand commission section"]' : null,
    [
      ['input[placeholder="Person\'s name *"]', 'Bench Person'],
      ['input[placeholder="Phone number * (10 digits)"]', '9876543210'],
      ['input[placeholder="Amount (₹)"]', '150'],
    ],
    'button[aria-label="Add commission"]',
  );

export const add_expense = (d, first) =>
  add_entry(
    d,
    first ? 'button[aria-label="Expand expenses section"]' : null,
    [
      ['input[placeholder="Description *"]', 'Tea for staff'],
      ['input[placeholder="Amount (₹) *"]', '49.5'],
    ],
    'button[aria-label="Add expense"]',
  );

/**
 * The counter as the operator meets it: start-up, the first ticket, ten tickets in a row, and an
 * entry in each side panel. Long tasks are counted from each click until 3 s after it.
 */
export async function counter_session(d, { panels = true, after_startup } = {}) {
  if (d.start_gap_probe) await d.eval(() => window.__qb.start_gap_probe());
  const start = await startup(d);
  const extra = after_startup ? await after_startup() : undefined;
  const first = await issue_ticket(d);
  const first_window = await tasks_between(d, first.input, first.input + WINDOW_MS);
  const row = [];
  for (let i = 0; i < 10; i++) {
    row.push(await issue_ticket(d));
  }
  const row_window = await tasks_between(d, row[0].input, row.at(-1).input + WINDOW_MS);
  const out = {
    extra,
    startup: start,
    first: { paint: first.paint, summary: first.summary, longest: first_window.longest },
    row: { paints: row.map((t) => t.paint), summaries: row.map((t) => t.summary), longest: row_window.longest, from: row[0].input, last: row.at(-1).input },
  };
  if (panels) {
    out.commission = await add_commission(d, true);
    out.expense = await add_expense(d, true);
  }
  if (d.start_gap_probe) await d.eval(() => window.__qb.stop_gap_probe());
  return out;
}
