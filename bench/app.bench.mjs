// The built application as the operator feels it. Chromium against `qorv-entry --serve` and the
// desktop window through WebKitWebDriver, each on a store seeded with a year of members-mode
// tickets, 500 commissions, 500 expenses and 0 or 10 local backups, in a fresh profile (its first
// start) and a warm one (started again). Figures are in the page's own clock: the input event's
// time to the frame painted after the result shows, and main-thread tasks over 50 ms (Long Tasks
// API; in WebKitGTK, which has none, gaps in a chain of MessageChannel messages).
//
// Settings (environment): BENCH_RUNS (3; one at 100,000), BENCH_SIZES (1000,10000,36500,100000),
// BENCH_BACKUPS (0,10), BENCH_SUMMARY_SIZES (1000,10000,36500), BENCH_ADMIN_SIZES (36500),
// BENCH_CHROMIUM=0 / BENCH_DESKTOP=0 to leave one out, BENCH_DESKTOP_SIZE (36500), BENCH_PRINT=1 to
// print the last results (build/bench/app.json) again, or BENCH_PRINT=a.json,b.json to print several as one.
import { randomUUID } from 'node:crypto';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { cpus, loadavg } from 'node:os';
import { join } from 'node:path';
import { BENCH_OUT, median, print_table } from './support.mjs';
import { admin_session } from './app/admin.mjs';
import { copy_profile, new_profile_dir, open_browser, remove_dir, seed_profile, start_server } from './app/chromium.mjs';
import { counter_session, poll, tasks_between } from './app/counter.mjs';
import { make_desktop_root, open_window } from './app/desktop.mjs';
import { DATABASE_FILE, stored_entries, write_database_file, year_of_records } from './app/seed.mjs';

const list = (name, fallback) => (process.env[name] ?? fallback).split(',').filter(Boolean).map(Number);
const RUNS = Number(process.env.BENCH_RUNS ?? 3);
const SIZES = list('BENCH_SIZES', '1000,10000,36500,100000');
const BACKUPS = list('BENCH_BACKUPS', '0,10');
const DESKTOP_SIZE = Number(process.env.BENCH_DESKTOP_SIZE ?? 36500);
const LEDGER = 500;
// The summary and the reports at the sizes a venue reaches in a year; the console at a year.
const SUMMARY_SIZES = list('BENCH_SUMMARY_SIZES', '1000,10000,36500');
const ADMIN_SIZES = list('BENCH_ADMIN_SIZES', '36500');
const IDLE_MS = 5000;
// Memory once the counter has rested after its tickets: past the workers' 20 s at rest.
const SETTLED_MS = 25_000;
// A session's last save: the database file not replaced again for this long (a save at a year with
// ten local backups takes 10-12 s, and tickets in a burst may leave a second save behind the first).
const QUIET_MS = 15_000;

const T = {
  startup: 1000,
  restore: 3000,
  startup_task: 100,
  paint: 50,
  task: 50,
  console_task: 100,
  pdf: 3000,
  xlsx: 1500,
  pss: 250,
};

const load = () => loadavg().map((l) => l.toFixed(1)).join(' ');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const runs_for = (size) => (size >= 100_000 ? 1 : RUNS);
const temps = ['fresh', 'warm'];

/** Playwright's page as the counter scenarios drive it. */
const playwright_driver = (page) => ({
  eval: (fn, arg) => page.evaluate(fn, arg),
  click: (css) => page.click(css, { timeout: 120_000 }),
  fill: (css, text) => page.fill(css, text, { timeout: 60_000 }),
});

/**
 * Today's tickets as the summary shows them before anything is issued. On the first start of a
 * seeded store a difference means the seed was not read (fatal); later, that tickets were lost.
 */
async function check_tickets(d, expected, first) {
  // The counter is drawn while the lists are still opening; the summary shows "…" until they are.
  const shown = await poll("today's summary", () =>
    d.eval(() => {
      const text = document.querySelector('.today-summary .today-stats .stat-value')?.textContent ?? null;
      return text === null || text === '…' ? null : text;
    }),
  );
  if (shown === String(expected)) return null;
  const problem = `Today's Summary shows ${shown} tickets, expected ${expected}`;
  if (first) throw new Error(`the app did not read the seeded store: ${problem}`);
  console.warn(`  ${problem}`);
  return problem;
}

/** A session that could not finish: what went wrong and how the window looked, and the run goes on. */
async function failed(label, error, screenshot) {
  const path = join(BENCH_OUT, `${label}.png`);
  await screenshot(path).catch(() => undefined);
  console.error(`  ${label} failed (screenshot ${path}): ${error instanceof Error ? error.message.split('\n')[0] : error}`);
  return { engine: 'failed', label, error: String(error instanceof Error ? error.message : error), screenshot: path };
}

async function chromium_figures(results, sizes, save) {
  const server = await start_server();
  try {
    for (const size of sizes) {
      for (const backups of BACKUPS) {
        const records = year_of_records(size, LEDGER);
        const template = await new_profile_dir();
        const started = Date.now();
        await seed_profile(template, server.base_url, stored_entries(records, randomUUID(), backups));
        console.log(`chromium ${size}/${backups}: seeded in ${((Date.now() - started) / 1000).toFixed(1)} s, load ${load()}`);
        const with_admin = backups === 0 && ADMIN_SIZES.includes(size);
        for (let run = 0; run < runs_for(size); run++) {
          const profile = await copy_profile(template);
          // Today's tickets the profile holds; unknown after a session that stopped midway.
          let expected = records.today_count;
          try {
            for (const temp of temps) {
              const browser = await open_browser(profile);
              const label = `chromium-${size}-${backups}-${run + 1}-${temp}`;
              try {
                // Start-up is timed by the page itself; the load event may come late on a busy machine.
                await browser.page.goto(`${server.base_url}/`, { waitUntil: 'commit', timeout: 300_000 });
                const d = playwright_driver(browser.page);
                const counter = await counter_session(d, {
                  after_startup: () => (expected === null ? null : check_tickets(d, expected, temp === 'fresh')),
                });
                expected = expected === null ? null : expected + 11;
                const admin = with_admin ? await admin_session(browser.page, server.base_url) : undefined;
                results.push({ engine: 'chromium', size, backups, temp, run, load: loadavg()[0], counter, admin });
                save();
                console.log(`  run ${run + 1} ${temp}: start-up ${counter.startup.usable.toFixed(0)} ms, first ticket ${counter.first.paint.toFixed(0)} ms, load ${load()}`);
              } catch (error) {
                expected = null;
                results.push(await failed(label, error, (path) => browser.page.screenshot({ path })));
                save();
              } finally {
                await browser.close();
              }
            }
          } finally {
            await remove_dir(profile);
          }
        }
        await remove_dir(template);
      }
    }
  } finally {
    await server.stop();
  }
}

/** The mirror save after the last ticket: its longest task, up to the database file being replaced. */
async function mirror_longest(win, last_input) {
  const from = last_input + 500;
  const replaced = await poll('the mirror save', () => win.db_replaced().find((t) => t > from) ?? null, 60_000).catch(() => null);
  if (replaced === null) return null;
  return (await tasks_between(win.d, from, replaced + 50)).longest;
}

/**
 * Waits until SETTLED_MS after the session's last save, once the database file has been quiet for
 * QUIET_MS; asks the page the time once a second, since the window's own process is measured next.
 */
async function rest_after_last_save(win, last_input) {
  const page_now = () => win.d.eval(() => performance.now());
  for (let waited = 0; waited < 120_000; waited += 1000) {
    const last_save = win.db_replaced().filter((t) => t > last_input).at(-1) ?? last_input;
    const since = (await page_now()) - last_save;
    if (since >= QUIET_MS) {
      await sleep(Math.max(0, SETTLED_MS - since));
      return;
    }
    await sleep(1000);
  }
}

async function desktop_figures(results, save) {
  const records = year_of_records(DESKTOP_SIZE, LEDGER);
  for (const backups of BACKUPS) {
    const desktop = await make_desktop_root();
    try {
      await write_database_file(join(desktop.data_dir, DATABASE_FILE), stored_entries(records, desktop.machine_id, backups));
      let issued = 0;
      for (let run = 0; run < runs_for(DESKTOP_SIZE); run++) {
        // Fresh: no web-view storage yet, so the store is restored from the database file.
        await remove_dir(desktop.webview_dir);
        for (const temp of temps) {
          const win = await open_window(desktop);
          try {
            let pss_opened = null;
            const counter = await counter_session(win.d, {
              panels: false,
              after_startup: async () => {
                const problem = issued === null ? null : await check_tickets(win.d, records.today_count + issued, issued === 0);
                await sleep(IDLE_MS);
                pss_opened = win.pss();
                return problem;
              },
            });
            if (issued !== null) issued += 11;
            const mirror = await mirror_longest(win, counter.row.last);
            await rest_after_last_save(win, counter.row.last);
            const pss = win.pss();
            results.push({ engine: 'desktop', size: DESKTOP_SIZE, backups, temp, run, load: loadavg()[0], probe_late: win.probe_late, counter, mirror, pss_opened, pss });
            save();
            console.log(`  desktop ${backups} run ${run + 1} ${temp}: start-up ${counter.startup.usable.toFixed(0)} ms, PSS ${pss_opened.total.toFixed(0)} MB opened, ${pss.total.toFixed(0)} MB settled, load ${load()}`);
          } catch (error) {
            // How many tickets the stopped session left behind is unknown.
            issued = null;
            results.push(await failed(`desktop-${DESKTOP_SIZE}-${backups}-${run + 1}-${temp}`, error, (path) => win.browser.saveScreenshot(path)));
            save();
          } finally {
            await win.stop();
          }
        }
      }
    } finally {
      desktop.remove();
    }
  }
  // Idle memory with nothing stored.
  const empty = await make_desktop_root();
  try {
    const win = await open_window(empty);
    try {
      await poll('a usable counter', () => win.d.eval(() => (window.__qb.usable > 0 ? window.__qb.usable : null)));
      await sleep(IDLE_MS);
      results.push({ engine: 'desktop', size: 0, backups: 0, temp: 'fresh', run: 0, load: loadavg()[0], pss: win.pss() });
      save();
    } finally {
      await win.stop();
    }
  } finally {
    empty.remove();
  }
}

// ---- tables ----------------------------------------------------------------------------------

const fmt = (v) => (v === null || v === undefined || Number.isNaN(v) ? '–' : v >= 100 ? v.toFixed(0) : v.toFixed(1));
/** A figure with its verdict: "412 ✓". */
const cell = (v, limit) => (v === null || v === undefined ? '–' : `${fmt(v)} ${v <= limit ? '✓' : '✗'}`);
const none_over = (v) => cell(v, 0).replace(/^0\.0/, '0');
const med = (rows, pick) => {
  const values = rows.map(pick).filter((v) => typeof v === 'number');
  return values.length ? median(values) : null;
};
const verdict = (row) => (Object.values(row).some((v) => typeof v === 'string' && v.endsWith('✗')) ? '✗' : '✓');

function groups(results, engine, filter = () => true) {
  const out = new Map();
  for (const r of results) {
    if (r.engine !== engine || !filter(r)) continue;
    const key = `${r.size}|${r.backups}|${r.temp}`;
    if (!out.has(key)) out.set(key, []);
    out.get(key).push(r);
  }
  return [...out.values()];
}

function counter_rows(results, engine) {
  return groups(results, engine, (r) => r.counter).map((rows) => {
    const { size, backups, temp } = rows[0];
    // The desktop's fresh start restores the store from the database file, which may take longer.
    const start_limit = engine === 'desktop' && temp === 'fresh' ? T.restore : T.startup;
    const row = {
      transactions: size.toLocaleString('en-US'),
      backups: String(backups),
      profile: temp,
      runs: String(rows.length),
      [engine === 'desktop' ? `start-up ms (≤${T.startup}; restoring ≤${T.restore})` : `start-up ms (≤${T.startup})`]: cell(med(rows, (r) => r.counter.startup.usable), start_limit),
      'records open ms': fmt(med(rows, (r) => r.counter.startup.lists_open)),
      [`longest task until then (≤${T.startup_task})`]: cell(med(rows, (r) => r.counter.startup.longest), T.startup_task),
      [`first ticket ms (≤${T.paint})`]: cell(med(rows, (r) => r.counter.first.paint), T.paint),
      'its longest task (none)': none_over(med(rows, (r) => r.counter.first.longest)),
      'ten: median ms': fmt(med(rows, (r) => median(r.counter.row.paints))),
      [`ten: slowest ms (≤${T.paint})`]: cell(med(rows, (r) => Math.max(...r.counter.row.paints)), T.paint),
      'their longest task (none)': none_over(med(rows, (r) => r.counter.row.longest)),
    };
    if (engine === 'desktop') {
      row[`mirror save longest task (≤${T.task})`] = cell(med(rows, (r) => r.mirror), T.task);
      row['PSS MB 5 s after start-up'] = fmt(med(rows, (r) => r.pss_opened?.total));
      row[`idle PSS MB, 25 s after the last save (≤${T.pss})`] = cell(med(rows, (r) => r.pss?.total), T.pss);
      row['of it web process'] = fmt(med(rows, (r) => r.pss?.parts.filter((p) => p.name.startsWith('WebKitWebProces')).reduce((sum, p) => sum + p.mb, 0)));
    }
    row['✓/✗'] = verdict(row);
    return row;
  });
}

function summary_rows(results) {
  return groups(results, 'chromium', (r) => r.counter?.commission && r.backups === 0 && SUMMARY_SIZES.includes(r.size)).map((rows) => {
    const { size, temp } = rows[0];
    const row = {
      transactions: size.toLocaleString('en-US'),
      profile: temp,
      [`ticket → summary ms (≤${T.paint})`]: cell(med(rows, (r) => r.counter.first.summary), T.paint),
      [`tickets in a row, slowest (≤${T.paint})`]: cell(med(rows, (r) => Math.max(...r.counter.row.summaries)), T.paint),
      [`commission → summary (≤${T.paint})`]: cell(med(rows, (r) => r.counter.commission.paint), T.paint),
      'its longest task (none)': none_over(med(rows, (r) => r.counter.commission.longest)),
      [`expense → summary (≤${T.paint})`]: cell(med(rows, (r) => r.counter.expense.paint), T.paint),
      'its longest task (none) ': none_over(med(rows, (r) => r.counter.expense.longest)),
    };
    row['✓/✗'] = verdict(row);
    return row;
  });
}

function report_rows(results) {
  return groups(results, 'chromium', (r) => r.admin).map((rows) => {
    const { size, temp } = rows[0];
    const row = {
      transactions: size.toLocaleString('en-US'),
      profile: temp,
      [`year PDF ms (<${T.pdf})`]: cell(med(rows, (r) => r.admin.pdf.ms), T.pdf),
      'longest task meanwhile (none)': none_over(med(rows, (r) => r.admin.pdf.longest)),
      [`year XLSX ms (<${T.xlsx})`]: cell(med(rows, (r) => r.admin.xlsx.ms), T.xlsx),
      'longest task meanwhile (none) ': none_over(med(rows, (r) => r.admin.xlsx.longest)),
    };
    row['✓/✗'] = verdict(row);
    return row;
  });
}

function console_rows(results) {
  return groups(results, 'chromium', (r) => r.admin).map((rows) => {
    const { size, temp } = rows[0];
    const row = {
      transactions: size.toLocaleString('en-US'),
      profile: temp,
      'open Reports: painted ms': fmt(med(rows, (r) => r.admin.open.paint)),
      [`its longest task (≤${T.console_task})`]: cell(med(rows, (r) => r.admin.open.longest), T.console_task),
      '→ This Year: painted ms': fmt(med(rows, (r) => r.admin.year.paint)),
      [`its longest task (≤${T.console_task}) `]: cell(med(rows, (r) => r.admin.year.longest), T.console_task),
      '→ This Month: painted ms': fmt(med(rows, (r) => r.admin.month.paint)),
      [`its longest task (≤${T.console_task})  `]: cell(med(rows, (r) => r.admin.month.longest), T.console_task),
    };
    row['✓/✗'] = verdict(row);
    return row;
  });
}

function print_all(results, loads) {
  const note = `load average ${loads.before} before, ${loads.after} after, on ${cpus().length} cores; each figure the median of its runs`;
  const table = (title, rows) => rows.length && print_table(`${title}\n(${note})`, rows);
  table('Counter in Chromium: input event → next painted frame with the counts at 0; tasks over 50 ms from the click until 3 s after', counter_rows(results, 'chromium'));
  table(
    'Counter in the desktop window (WebKitGTK has no Long Tasks API: tasks are gaps in a MessageChannel chain). Fresh = restored from the database file, warm = started again; PSS idle on the counter',
    counter_rows(results, 'desktop'),
  );
  if (results.some((r) => r.probe_late)) console.log("(in some desktop starts the counter was drawn before the probe could be installed: their start-up is the page's own mark, set as the counter was drawn, just before its paint)");
  const empty = results.find((r) => r.engine === 'desktop' && r.size === 0);
  if (empty) {
    print_table('Desktop idle memory with an empty store, PSS by process', [
      ...empty.pss.parts.map((p) => ({ process: p.name, 'PSS MB': fmt(p.mb) })),
      { process: 'total', 'PSS MB': fmt(empty.pss.total) },
    ]);
  }
  table("Today's Summary keeping up (Chromium, 500 commissions and 500 expenses): action → summary painted", summary_rows(results));
  table("A year's sales report in Chromium (This Year in the console): the click → the download saved", report_rows(results));
  table('Admin console Reports tab of a year in Chromium: click → painted, longest task from the click until 3 s after', console_rows(results));
  for (const r of results) {
    if (r.engine === 'failed') console.log(`! ${r.label} did not finish: ${r.error.split('\n')[0]} (${r.screenshot})`);
    if (r.counter?.extra) console.log(`! ${r.engine} ${r.size}/${r.backups} run ${r.run + 1} ${r.temp}: ${r.counter.extra}`);
    if (r.engine === 'desktop' && r.counter && r.mirror === null) console.log(`! desktop ${r.size}/${r.backups} run ${r.run + 1} ${r.temp}: no mirror save seen within 60 s of the last ticket`);
  }
}

const RESULTS_FILE = join(BENCH_OUT, 'app.json');

export async function run() {
  // BENCH_PRINT=1 prints the tables of the last results without measuring again; a list of
  // result files prints them as one (runs made one part at a time).
  if (process.env.BENCH_PRINT) {
    const files = process.env.BENCH_PRINT === '1' ? [RESULTS_FILE] : process.env.BENCH_PRINT.split(',');
    const saved = files.map((f) => JSON.parse(readFileSync(f, 'utf8')));
    const loads = { before: saved.map((s) => s.loads.before).join(' | '), after: saved.map((s) => s.loads.after).join(' | ') };
    print_all(saved.flatMap((s) => s.results), loads);
    return;
  }
  const loads = { before: load() };
  const results = [];
  mkdirSync(BENCH_OUT, { recursive: true });
  // Written after every session, so an interrupted run still leaves what it measured.
  const save = () => {
    loads.after = load();
    writeFileSync(RESULTS_FILE, JSON.stringify({ when: new Date().toISOString(), loads, cores: cpus().length, runs: RUNS, targets: T, results }, null, 1));
  };
  console.log(`load average ${loads.before} on ${cpus().length} cores`);
  try {
    // The largest store last: seeding it alone takes minutes.
    const chromium = process.env.BENCH_CHROMIUM !== '0';
    if (chromium) await chromium_figures(results, SIZES.filter((s) => s < 100_000), save);
    if (process.env.BENCH_DESKTOP !== '0') await desktop_figures(results, save);
    if (chromium) await chromium_figures(results, SIZES.filter((s) => s >= 100_000), save);
  } finally {
    save();
    print_all(results, loads);
    console.log(`\nresults: ${RESULTS_FILE}`);
  }
}
