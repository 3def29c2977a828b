// Report writers alone (a bench page, not the app; the click-to-download figures are app.bench.mjs's):
// a year's sales report in Chromium, from the export call to the bytes handed to the host's save
// command: PDF (budget 3 s) and XLSX (budget 1.5 s) at 1,000, 10,000 and 36,500 transactions with
// 500 commissions and 500 expenses, with the longest main-thread task (Long Tasks API) meanwhile.
// The view's aggregates (filter, totals, breakdown) are computed before the call and shown apart.
// Reference: the same document made by the writer alone on the page's thread (no worker, hand-over
// or Base64), the floor of what the export can cost.
// "first use" is a fresh page: worker start and loading the writer are included. The machine's
// load average is printed with the table, as other processes slow every figure alike.
import { loadavg } from 'node:os';
import { join } from 'node:path';
import { BENCH_OUT, REPO_ROOT, WEB_ROOT, build_settings, import_web_package, launch_chromium, median, print_table, serve_folder } from './support.mjs';

const SIZES = [1000, 10000, 36500];
const BUDGET_MS = { pdf: 3000, xlsx: 1500 };
const REPEATS = 3;

/** Production build of bench/reports/ with the application's own resolve and worker settings. */
export async function build_reports_page(outDir = join(BENCH_OUT, 'reports')) {
  const { build, loadConfigFromFile } = await import_web_package('vite');
  const app = await loadConfigFromFile({ command: 'build', mode: 'production' }, join(WEB_ROOT, 'vite.config.ts'), WEB_ROOT, 'silent');
  await build({
    configFile: false,
    root: join(REPO_ROOT, 'bench', 'reports'),
    logLevel: 'warn',
    resolve: app.config.resolve,
    worker: app.config.worker,
    define: { __BUILD_SETTINGS__: JSON.stringify(build_settings()) },
    build: { target: 'es2022', outDir, emptyOutDir: true },
  });
  return outDir;
}

export async function run() {
  const dir = await build_reports_page();
  const server = await serve_folder(dir);
  const browser = await launch_chromium();
  try {
    const rows = [];
    for (const format of ['pdf', 'xlsx']) {
      const page = await browser.context.newPage();
      page.on('pageerror', (e) => console.error('[bench page]', e.message));
      page.on('console', (m) => m.type() === 'error' && console.error('[bench page]', m.text()));
      await page.goto(server.url);
      await page.waitForFunction(() => document.title === 'ready');
      const first = await page.evaluate(([f, n]) => window.__bench.run(f, n), [format, SIZES.at(-1)]);
      const add = (label, n, runs, writer_ms) => {
        const ms = median(runs.map((r) => r.export_ms));
        rows.push({
          report: `${format.toUpperCase()} ${label}`,
          transactions: n,
          'export ms': ms,
          'aggregates ms (view, before)': median(runs.map((r) => r.aggregates_ms)),
          'budget ms': BUDGET_MS[format],
          'total/budget': ms / BUDGET_MS[format],
          'writer alone ms': writer_ms ?? '',
          'export/writer': writer_ms ? ms / writer_ms : '',
          'longest task ms (>50 only)': Math.max(...runs.map((r) => r.longest_task_ms)),
          'tasks >50 ms': Math.max(...runs.map((r) => r.long_tasks)),
          'file KB': runs[0].bytes / 1024,
        });
      };
      add('first use', SIZES.at(-1), [first]);
      if (process.env.QORV_BENCH_TASKS) console.log(format, 'first', first.tasks, first.phases);
      for (const n of SIZES) {
        const runs = [];
        for (let i = 0; i < REPEATS; i++) runs.push(await page.evaluate(([f, count]) => window.__bench.run(f, count), [format, n]));
        const writer_ms = await page.evaluate(([f, count]) => window.__bench.writer_alone(f, count), [format, n]);
        add('warm', n, runs, writer_ms);
        if (process.env.QORV_BENCH_TASKS) for (const r of runs) console.log(format, n, r.tasks, r.phases);
      }
      await page.close();
    }
    const load = loadavg()[0].toFixed(1);
    print_table(`A year's sales report: export call → bytes at the host's save command (median of ${REPEATS} warm runs; load average ${load})`, rows);
  } finally {
    await browser.close();
    await server.close();
  }
}
