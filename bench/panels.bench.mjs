// Today's Summary keeping up with the counter, on the built application (`qorv-entry --serve`) in
// Chromium: a ticket, a commission and an expense, each through real clicks, from the click's event
// time to the next painted frame, whether the summary already shows the change in that frame, and
// every main-thread task over 50 ms (Long Tasks API) in the 2 s after the click. At 1,000, 10,000 and
// 36,500 stored tickets (a year, newest first, about n/365 of them today) with 500 commissions and
// 500 expenses: the first actions after start-up in a fresh browser profile, then repeated actions
// after a reload (warm profile). A second table times the summary's own work per refresh.
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { createServer } from 'node:net';
import { join } from 'node:path';
import { REPO_ROOT, build_bench_page, launch_chromium, median, print_table, serve_folder } from './support.mjs';

const SIZES = [1000, 10000, 36500];
const WARM_REPEATS = 5;
const FRAME_TARGET_MS = 50;
const DAY_MS = 86_400_000;
const ENTRIES = 500;
const EXECUTABLE = join(REPO_ROOT, 'build', 'qorv-entry');
// The interface's local store in the page's IndexedDB; a plain JSON value there is taken as an older
// unencrypted record and encrypted in place on its first read.
const LOCAL_DB = ['qorv-local-store', 'entries'];
const KEYS = { transactions: 'zq_ticket_transactions', commissions: 'zq_commissions', expenses: 'zq_expenses' };

const local_date = (t) => {
  const d = new Date(t);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
};

/** A year of n tickets ending now, newest first, and 500 commissions and 500 expenses over 50 days. */
function year_of_data(n) {
  const now = Date.now();
  const step = (365 * DAY_MS) / n;
  const stamp = new Date(now).toISOString();
  const transactions = Array.from({ length: n }, (_, k) => {
    const at = now - k * step;
    return {
      ticket_number: `${local_date(at).replaceAll('-', '')}-QORV-${String(k % 1000).padStart(3, '0')}`,
      transaction_date: new Date(at).toISOString(),
      member_count: 3,
      member_price: 100,
      total_amount: 300,
      currency: 'INR',
      payment_method: k % 3 === 0 ? 'upi' : 'cash',
      notes: null,
      id: crypto.randomUUID(),
      total_persons: 3,
      created_at: new Date(at).toISOString(),
    };
  });
  const day = (i) => local_date(now - Math.floor(i / 10) * DAY_MS);
  const commissions = Array.from({ length: ENTRIES }, (_, i) => ({
    person_name: `Person ${i % 60}`,
    phone: String(9000000000 + (i % 60)),
    amount: 50 + (i % 7) * 25,
    currency: 'INR',
    date: day(i),
    notes: i % 4 === 0 ? 'bus group' : null,
    id: crypto.randomUUID(),
    created_at: stamp,
  }));
  const expenses = Array.from({ length: ENTRIES }, (_, i) => ({
    description: `Expense ${i}`,
    amount: 20 + (i % 9) * 10,
    currency: 'INR',
    category: i % 3 === 0 ? null : `Category ${i % 5}`,
    date: day(i),
    notes: null,
    id: crypto.randomUUID(),
    created_at: stamp,
  }));
  return { transactions: JSON.stringify(transactions), commissions: JSON.stringify(commissions), expenses: JSON.stringify(expenses) };
}

function free_port() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function serve_app() {
  if (!existsSync(EXECUTABLE)) throw new Error(`${EXECUTABLE} is missing: run make build first`);
  const port = await free_port();
  const child = spawn(EXECUTABLE, ['--serve', '--port', String(port)], { stdio: 'ignore' });
  const url = `http://127.0.0.1:${port}`;
  for (let i = 0; i < 300; i++) {
    if (child.exitCode !== null) throw new Error(`qorv-entry --serve exited with ${child.exitCode}`);
    if (await fetch(`${url}/`).then((r) => r.ok, () => false)) break;
    await new Promise((r) => setTimeout(r, 100));
  }
  return { url, stop: () => child.kill('SIGTERM') };
}

// ---- in the page ---------------------------------------------------------------------------

function put_lists([db_name, store, entries]) {
  return new Promise((resolve, reject) => {
    const open = indexedDB.open(db_name);
    open.onerror = () => reject(open.error);
    open.onsuccess = () => {
      const tx = open.result.transaction(store, 'readwrite');
      for (const [key, value] of entries) tx.objectStore(store).put(value, key);
      tx.oncomplete = () => {
        open.result.close();
        resolve();
      };
      tx.onerror = () => reject(tx.error);
    };
  });
}

/** Installs the timing hooks: long tasks from now on, and `arm(kind)` for the next click. */
function install_timing() {
  const w = window;
  w.__long = [];
  new PerformanceObserver((list) => w.__long.push(...list.getEntries())).observe({ type: 'longtask', buffered: true });
  const read = {
    ticket: () => document.querySelector('.today-stat dd')?.textContent ?? '',
    commission: () => document.querySelector('.today-chip-commission dd')?.textContent ?? '',
    expense: () => document.querySelector('.today-chip-expense dd')?.textContent ?? '',
  };
  w.__arm = (kind) => {
    const state = { event_time: null, painted: null, shown: false };
    w.__armed = state;
    const before = read[kind]();
    document.addEventListener(
      'click',
      (event) => {
        state.event_time = event.timeStamp;
        requestAnimationFrame(() => {
          state.shown = read[kind]() !== before;
          // A task posted from the frame callback runs once that frame has been painted.
          const channel = new MessageChannel();
          channel.port1.onmessage = () => (state.painted = performance.now());
          channel.port2.postMessage(0);
        });
      },
      { capture: true, once: true },
    );
  };
  w.__result = async () => {
    const state = w.__armed;
    while (state.painted === null) await new Promise((r) => setTimeout(r, 5));
    await new Promise((r) => setTimeout(r, 2000));
    const start = state.event_time;
    const tasks = w.__long.filter((t) => t.startTime + t.duration >= start && t.startTime <= start + 2000);
    return {
      frame_ms: state.painted - start,
      shown: state.shown,
      longest_task_ms: Math.max(0, ...tasks.map((t) => t.duration)),
      long_tasks: tasks.length,
    };
  };
}

// ---- the operator's actions ------------------------------------------------------------------

let serial = 0;

/** Prepares one action (not timed) and returns the button whose click is timed. */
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
  await page.evaluate((k) => window.__arm(k), kind);
  await target.click();
  const result = await page.evaluate(() => window.__result());
  await page.waitForTimeout(600); // the mirror's debounced save runs outside the next measurement
  return result;
}

async function open_counter(page, url) {
  await page.goto(`${url}/`);
  await page.getByRole('heading', { name: "Today's Summary" }).waitFor({ timeout: 120_000 });
  await page.getByRole('button', { name: 'Increase Members count' }).waitFor({ timeout: 120_000 });
  await page.evaluate(install_timing);
  for (const name of ['Expand commission section', 'Expand expenses section']) await page.getByRole('button', { name }).click();
}

function row(n, profile, kind, runs) {
  const frame = median(runs.map((r) => r.frame_ms));
  return {
    transactions: n,
    profile,
    action: kind,
    'click→frame ms': frame,
    'max ms': Math.max(...runs.map((r) => r.frame_ms)),
    'summary in frame': runs.every((r) => r.shown) ? 'yes' : 'no',
    'longest task ms': Math.max(...runs.map((r) => r.longest_task_ms)),
    'tasks >50ms': Math.max(...runs.map((r) => r.long_tasks)),
    'target ms': FRAME_TARGET_MS,
    'frame/target': frame / FRAME_TARGET_MS,
  };
}

export async function run() {
  const app = await serve_app();
  const rows = [];
  const shares = [];
  const share_dir = await build_bench_page('panels');
  const share_server = await serve_folder(share_dir);
  try {
    for (const n of SIZES) {
      const data = year_of_data(n);
      const browser = await launch_chromium();
      const { page } = browser;
      page.on('pageerror', (e) => console.error('[bench page]', e.message));
      try {
        await page.setViewportSize({ width: 1280, height: 800 });
        // The first visit creates the store; the lists go into it; the next start reads them.
        await open_counter(page, app.url);
        await page.evaluate(put_lists, [...LOCAL_DB, Object.entries(KEYS).map(([name, key]) => [key, data[name]])]);

        await open_counter(page, app.url);
        for (const kind of Object.keys(ACTIONS)) rows.push(row(n, 'fresh', kind, [await act(page, kind)]));

        await open_counter(page, app.url);
        for (const kind of Object.keys(ACTIONS)) {
          const runs = [];
          for (let i = 0; i < WARM_REPEATS; i++) runs.push(await act(page, kind));
          rows.push(row(n, 'warm', kind, runs));
        }

        // The summary's own work, on the same lists in the bench page's copy of the store.
        await page.goto(share_server.url);
        await page.waitForFunction(() => document.title === 'ready');
        await page.evaluate((lists) => window.__bench.seed(lists), data);
        const s = [];
        for (let i = 0; i < 5; i++) s.push(await page.evaluate(() => window.__bench.summary_share()));
        const read = median(s.map((x) => x.read_and_derive));
        shares.push({
          transactions: n,
          'of them today': s[0].today,
          'read + derive ms': read,
          'derive only ms': median(s.map((x) => x.derive_only)),
          'frame ms': 1000 / 60,
          'read+derive/frame': read / (1000 / 60),
        });
      } finally {
        await browser.close();
      }
    }
    print_table(
      `Today's Summary on the built app: click → next painted frame (median of ${WARM_REPEATS} when warm), summary updated in that frame, tasks over 50 ms in the 2 s after`,
      rows,
    );
    print_table("Today's Summary's own work per refresh (the three lists read, today's slice, its figures), median of 5", shares);
  } finally {
    app.stop();
    await share_server.close();
  }
}
