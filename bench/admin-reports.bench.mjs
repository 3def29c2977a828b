// The admin console's Reports tab in Chromium (production bundle) over a year of stored tickets
// (100 a day): the longest main-thread task and the time to the next painted frame when the tab
// opens, when the period changes and while the transactions table is scrolled to its end.
// The budget is a task of 100 ms at most.
import { cpus, loadavg } from 'node:os';
import { build_bench_page, launch_chromium, median, print_table, serve_folder } from './support.mjs';

const DAYS = 365;
const BUDGET_MS = 100;
const REPEATS = 5;
const PERIODS = ['This Week', 'This Month', 'This Year', 'Today', 'This Year', 'Custom'];

export async function run() {
  const dir = await build_bench_page('admin-reports', { react: true });
  const server = await serve_folder(dir);
  const browser = await launch_chromium();
  const { page } = browser;
  page.on('pageerror', (e) => console.error('[bench page]', e.message));
  try {
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.goto(server.url);
    await page.waitForFunction(() => document.title === 'ready');
    const stored = await page.evaluate((days) => window.__bench.reset(days), DAYS);
    await page.evaluate(() => window.__bench.open()); // warms the code paths; not counted

    const rows = [];
    const add = (step, runs) =>
      rows.push({
        step,
        'to next frame ms': median(runs.map((r) => r.to_paint)),
        'longest task ms': Math.max(...runs.map((r) => r.longest)),
        'budget ms': BUDGET_MS,
        'longest/budget': Math.max(...runs.map((r) => r.longest)) / BUDGET_MS,
      });

    const opens = [];
    for (let i = 0; i < REPEATS; i++) opens.push(await page.evaluate(() => window.__bench.open()));
    add('open tab (Today)', opens);
    for (const label of PERIODS) {
      const runs = [];
      for (let i = 0; i < REPEATS; i++) {
        await page.evaluate(() => window.__bench.period('Today'));
        runs.push(await page.evaluate((l) => window.__bench.period(l), label));
      }
      add(`period → ${label}`, runs);
    }
    await page.evaluate(() => window.__bench.period('This Year'));
    add('scroll the year: 20 batches of rows', [await page.evaluate(() => window.__bench.scroll_to_end())]);
    console.log(`load average: ${loadavg().map((l) => l.toFixed(2)).join(' ')} on ${cpus().length} cores (figures scale with it)`);
    print_table(`Reports tab, ${stored} stored tickets: input → next painted frame, longest main-thread task (0 = none over 50 ms)`, rows);
  } finally {
    await browser.close();
    await server.close();
  }
}
