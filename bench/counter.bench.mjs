// The counter in Chromium (production bundle of the real page): from the click on " Print" to the
// dialog closed and the counts back at 0, at 1,000 and 10,000 stored transactions. The counter's own
// share is the same path with the store operations replaced by no-ops; the rest is the store's
// (its writes, the write-through and the collection of what they allocate). Also counting clicks and
// typing against one frame.
import { build_bench_page, launch_chromium, median, print_table, serve_folder } from './support.mjs';

const SIZES = [1000, 10000];
const OWN_TARGET_MS = 16;
const FRAME_MS = 1000 / 60;
const REPEATS = 7;

export async function run() {
  const dir = await build_bench_page('counter', { react: true });
  const server = await serve_folder(dir);
  const browser = await launch_chromium();
  const { page } = browser;
  page.on('pageerror', (e) => console.error('[bench page]', e.message));
  try {
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.goto(server.url);
    await page.waitForFunction(() => document.title === 'ready');
    const issuing = [];
    const input = [];
    for (const n of SIZES) {
      await page.evaluate((count) => window.__bench.reset(count), n);
      // The first issue of each kind warms the code paths; it is not counted.
      await page.evaluate(() => window.__bench.issue());
      const totals = [];
      for (let i = 0; i < REPEATS; i++) totals.push(await page.evaluate(() => window.__bench.issue()));
      await page.evaluate(() => window.__bench.mount(true));
      await page.evaluate(() => window.__bench.issue());
      const owns = [];
      const prints = [];
      for (let i = 0; i < REPEATS; i++) {
        owns.push(await page.evaluate(() => window.__bench.issue()));
        prints.push(await page.evaluate(() => window.__bench.print_handover()));
      }
      await page.evaluate(() => window.__bench.mount(false));
      const total = median(totals);
      const own = median(owns);
      issuing.push({
        transactions: n,
        'click→closed ms': total,
        'store share ms': Math.max(0, total - own),
        'counter own ms': own,
        'of own: print hand-over ms': median(prints),
        'target ms': OWN_TARGET_MS,
        'own/target': own / OWN_TARGET_MS,
      });

      const clicks = [];
      for (let i = 0; i < REPEATS; i++) clicks.push(await page.evaluate(() => window.__bench.click_increase()));
      const typed = [];
      for (let i = 0; i < 3; i++) typed.push(...(await page.evaluate(() => window.__bench.type_digit())));
      input.push({
        transactions: n,
        'count click ms': median(clicks),
        'count click max ms': Math.max(...clicks),
        'typed char ms': median(typed),
        'typed char max ms': Math.max(...typed),
        'frame ms': FRAME_MS,
        'max/frame': Math.max(...clicks, ...typed) / FRAME_MS,
      });
    }
    print_table(`Issuing a ticket: click on Print → dialog closed, counts 0 (main thread), median of ${REPEATS}`, issuing);
    print_table('Counting and typing: input → page updated', input);
  } finally {
    await browser.close();
    await server.close();
  }
}
