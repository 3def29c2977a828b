// Today's Summary keeping up with the counter, in Chromium on the production bundle of the counter page
// with its three panels: a ticket, a commission and an expense, each from the click (real input events)
// to the next painted frame, whether the summary already shows the change in that frame, and every
// main-thread task over 50 ms in the 2 s after the click. At 1,000, 10,000 and 36,500 stored tickets
// (a year, newest first, about n/365 of them today) with 500 commissions and 500 expenses; the first
// actions after start-up in a fresh browser profile, then repeated actions after a reload (warm profile).
import { join } from 'node:path';
import { BENCH_OUT, REPO_ROOT, WEB_ROOT, build_settings, import_web_package, launch_chromium, median, print_table, serve_folder } from './support.mjs';

const SIZES = [1000, 10000, 36500];
const WARM_REPEATS = 5;
const FRAME_TARGET_MS = 50;
const LONG_TASK_MS = 50;

async function build_panels_page() {
  const { build } = await import_web_package('vite');
  const { default: react } = await import_web_package('@vitejs/plugin-react');
  const outDir = join(BENCH_OUT, 'panels');
  await build({
    configFile: false,
    root: join(REPO_ROOT, 'bench', 'panels'),
    logLevel: 'warn',
    plugins: [react()],
    resolve: { alias: [{ find: /^(react|react-dom)(\/.*)?$/, replacement: `${join(WEB_ROOT, 'node_modules')}/$1$2` }] },
    define: { __BUILD_SETTINGS__: JSON.stringify(build_settings()) },
    build: { target: 'es2022', outDir, emptyOutDir: true },
  });
  return outDir;
}

let serial = 0;

/** Prepares one operator action (not timed) and returns the button whose click is timed. */
const ACTIONS = {
  async ticket(page) {
    await page.getByRole('button', { name: 'Increase Members count' }).click();
    await page.getByRole('button', { name: /^Generate and print ticket for/ }).click();
    return page.getByRole('button', { name: /^Confirm and print ticket/ });
  },
  async commission(page) {
    const panel = page.getByRole('region', { name: 'Commission' });
    serial += 1;
    await panel.getByPlaceholder("Person's name *").fill(`Bench ${serial}`);
    await panel.getByPlaceholder('Phone number * (10 digits)').fill('9876543210');
    await panel.getByRole('spinbutton').fill('125');
    return panel.getByRole('button', { name: 'Add commission' });
  },
  async expense(page) {
    const panel = page.getByRole('region', { name: 'Expenses' });
    serial += 1;
    await panel.getByPlaceholder('Description *').fill(`Bench ${serial}`);
    await panel.getByRole('spinbutton').fill('40');
    return panel.getByRole('button', { name: 'Add expense' });
  },
};

async function act(page, kind) {
  const target = await ACTIONS[kind](page);
  await page.waitForTimeout(300);
  await page.evaluate((k) => window.__bench.arm(k), kind);
  await target.click();
  return page.evaluate(() => window.__bench.result());
}

async function open_counter(page, url) {
  await page.goto(url);
  await page.waitForFunction(() => document.title === 'ready', null, { timeout: 120_000 });
  for (const name of ['Expand commission section', 'Expand expenses section']) await page.getByRole('button', { name }).click();
}

export async function run() {
  const dir = await build_panels_page();
  const server = await serve_folder(dir);
  const rows = [];
  const shares = [];
  try {
    for (const n of SIZES) {
      const browser = await launch_chromium();
      const { page } = browser;
      page.on('pageerror', (e) => console.error('[bench page]', e.message));
      try {
        await page.setViewportSize({ width: 1280, height: 800 });
        await page.goto(`${server.url}?seed=${n}`);
        await page.waitForFunction(() => document.title === 'seeded', null, { timeout: 300_000 });

        // Fresh profile: the first action of each kind after the application starts.
        await open_counter(page, server.url);
        for (const kind of Object.keys(ACTIONS)) {
          const r = await act(page, kind);
          rows.push(row(n, 'fresh', kind, [r]));
        }
        // Warm profile: reloaded, then the same actions in a row.
        await open_counter(page, server.url);
        for (const kind of Object.keys(ACTIONS)) {
          const runs = [];
          for (let i = 0; i < WARM_REPEATS; i++) runs.push(await act(page, kind));
          rows.push(row(n, 'warm', kind, runs));
        }
        const s = [];
        for (let i = 0; i < 5; i++) s.push(await page.evaluate(() => window.__bench.summary_share()));
        shares.push({
          transactions: n,
          'of them today': s[0].today,
          'read + derive ms': median(s.map((x) => x.read_and_derive)),
          'derive only ms': median(s.map((x) => x.derive_only)),
          'frame ms': 1000 / 60,
          'read+derive/frame': median(s.map((x) => x.read_and_derive)) / (1000 / 60),
        });
      } finally {
        await browser.close();
      }
    }
    print_table(
      `Today's Summary: click → next painted frame (median of ${WARM_REPEATS} when warm), summary updated in that frame, tasks over ${LONG_TASK_MS} ms in the 2 s after`,
      rows,
    );
    print_table("Today's Summary's own work per refresh (all three lists read, today's slice, figures), median of 5", shares);
  } finally {
    await server.close();
  }
}

function row(n, profile, kind, runs) {
  const frame = median(runs.map((r) => r.frame_ms));
  return {
    transactions: n,
    profile,
    action: kind,
    'click→frame ms': frame,
    'max ms': Math.max(...runs.map((r) => r.frame_ms)),
    'summary in frame': runs.every((r) => r.summary_in_frame) ? 'yes' : 'no',
    'longest task ms': Math.max(...runs.map((r) => r.longest_task_ms)),
    'tasks >50ms': Math.max(...runs.map((r) => r.long_tasks)),
    'target ms': FRAME_TARGET_MS,
    'frame/target': frame / FRAME_TARGET_MS,
  };
}
