// The admin console in Chromium (production bundle of the real console) on a year of data:
// 36,500 transactions with a commission and an expense each day. Opening the console and switching
// tabs, fresh (first time after the page loaded: the store's values not yet decrypted) and warm
// (again), and typing on the Style tab with
// its live preview: input → next painted frame, and the longest main-thread task (over 50 ms)
// against the 100 ms the console may take at most.
import { build_bench_page, launch_chromium, median, print_table, serve_folder } from './support.mjs';

const TRANSACTIONS = 36_500;
const DAYS = 365;
const TASK_LIMIT_MS = 100;
const FRAME_MS = 1000 / 60;
const TABS = ['style', 'reports', 'backup', 'messaging', 'prices'];

const row = (what, round, s) => ({
  step: what,
  round,
  'input→paint ms': s.ms,
  'longest task ms': s.longest_task,
  'limit ms': TASK_LIMIT_MS,
  'task/limit': s.longest_task / TASK_LIMIT_MS,
});

export async function run() {
  const dir = await build_bench_page('admin', { react: true });
  const server = await serve_folder(dir);
  const browser = await launch_chromium();
  const { page } = browser;
  page.on('pageerror', (e) => console.error('[bench page]', e.message));
  try {
    await page.setViewportSize({ width: 1280, height: 900 });
    await page.goto(server.url);
    await page.waitForFunction(() => document.title === 'ready');
    await page.evaluate(([n, days]) => window.__bench.seed(n, days), [TRANSACTIONS, DAYS]);

    const rows = [];
    for (const round of ['fresh', 'warm']) {
      rows.push(row('open console', round, await page.evaluate((cold) => window.__bench.open(cold), round === 'fresh')));
      for (const name of TABS) rows.push(row(`tab ${name}`, round, await page.evaluate((t) => window.__bench.switch_to(t), name)));
    }
    print_table(`Admin console on ${TRANSACTIONS} transactions: input → painted frame, longest main-thread task`, rows);

    await page.evaluate(() => window.__bench.switch_to('style'));
    const typed = [];
    for (const text of ['G', 'Ga', 'Gat', 'Gate', 'Gate ', 'Gate A', 'Gate A1']) typed.push(await page.evaluate((t) => window.__bench.type_style(t), text));
    const ms = typed.map((t) => t.ms);
    print_table('Typing on the Style tab: key → preview redrawn and painted', [
      {
        'median ms': median(ms),
        'max ms': Math.max(...ms),
        'longest task ms': Math.max(...typed.map((t) => t.longest_task)),
        'frame ms': FRAME_MS,
        'median/frame': median(ms) / FRAME_MS,
      },
    ]);
  } finally {
    await browser.close();
    await server.close();
  }
}
