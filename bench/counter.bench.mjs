// The counter in Chromium (production bundle of the real page): from the click on " Print" to the
// dialog closed and the counts back at 0, at 1,000 and 10,000 stored transactions, with the store's
// share timed inside the same click; and counting clicks and typing against one frame.
import { join } from 'node:path';
import { BENCH_OUT, REPO_ROOT, WEB_ROOT, build_settings, import_web_package, launch_chromium, median, print_table, serve_folder } from './support.mjs';

const SIZES = [1000, 10000];
const OWN_TARGET_MS = 16;
const FRAME_MS = 1000 / 60;
const REPEATS = 7;

/** Production build of bench/counter/ with React, which lives in web/node_modules. */
export async function build_counter_page() {
  const { build } = await import_web_package('vite');
  const { default: react } = await import_web_package('@vitejs/plugin-react');
  const outDir = join(BENCH_OUT, 'counter');
  await build({
    configFile: false,
    root: join(REPO_ROOT, 'bench', 'counter'),
    logLevel: 'warn',
    plugins: [react()],
    resolve: { alias: [{ find: /^(react|react-dom)(\/.*)?$/, replacement: `${join(WEB_ROOT, 'node_modules')}/$1$2` }] },
    define: { __BUILD_SETTINGS__: JSON.stringify(build_settings()) },
    build: { target: 'es2022', outDir, emptyOutDir: true },
  });
  return outDir;
}

export async function run() {
  const dir = await build_counter_page();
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
      const totals = [];
      const stores = [];
      const prints = [];
      // The first issue warms the code paths; it is not counted.
      await page.evaluate(() => window.__bench.issue());
      for (let i = 0; i < REPEATS; i++) {
        const { ms, store } = await page.evaluate(() => window.__bench.issue());
        totals.push(ms);
        stores.push(store);
        prints.push(await page.evaluate(() => window.__bench.print_handover()));
      }
      const total = median(totals);
      const store = median(stores);
      const own = median(totals.map((t, i) => t - stores[i]));
      issuing.push({
        transactions: n,
        'click→closed ms': total,
        'store share ms': store,
        'counter own ms': own,
        'print hand-over ms (part of own)': median(prints),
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
