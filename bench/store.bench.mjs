// Store functions alone (a bench page of the production bundle, not the app; the app's own figures
// are app.bench.mjs's): a ticket's store work and the mirror save's longest
// main-thread block, at 1,000, 10,000 and 36,500 transactions, beside OpenSSL's AES-256-CBC
// (node's crypto) on the same number of bytes.
import { createCipheriv, randomBytes } from 'node:crypto';
import { cpus, loadavg } from 'node:os';
import { build_bench_page, launch_chromium, median, print_table, serve_folder } from './support.mjs';

const SIZES = [1000, 10000, 36500];
const TICKET_TARGET_MS = { 1000: 16, 10000: 60, 36500: 300 };
const MIRROR_TARGET_MS = 50;
const LOCAL_BACKUPS = 10;
const REPEATS = 5;

function openssl_ms(bytes) {
  const data = Buffer.alloc(bytes, 'x');
  const runs = [];
  for (let i = 0; i < 3; i++) {
    const t0 = performance.now();
    const cipher = createCipheriv('aes-256-cbc', randomBytes(32), randomBytes(16));
    Buffer.concat([cipher.update(data), cipher.final()]).toString('base64');
    runs.push(performance.now() - t0);
  }
  return median(runs);
}

export async function run() {
  console.log(`load average before: ${loadavg().map((l) => l.toFixed(2)).join(' ')} on ${cpus().length} cores`);
  const dir = await build_bench_page('store');
  const server = await serve_folder(dir);
  const browser = await launch_chromium();
  const { page } = browser;
  page.on('pageerror', (e) => console.error('[bench page]', e.message));
  try {
    await page.goto(server.url);
    await page.waitForFunction(() => document.title === 'ready');
    const tickets = [];
    const mirrors = [];
    for (const n of SIZES) {
      const { list_bytes } = await page.evaluate(([count, k]) => window.__bench.reset(count, k), [n, LOCAL_BACKUPS]);
      const runs = [];
      for (let i = 0; i < REPEATS; i++) runs.push(await page.evaluate(() => window.__bench.ticket()));
      const sync = median(runs.map((r) => r.sync));
      const through = median(runs.map((r) => r.with_write_through));
      const noble = await page.evaluate((b) => window.__bench.cipher(b), list_bytes);
      const ssl = openssl_ms(list_bytes);
      tickets.push({
        transactions: n,
        'list MB': list_bytes / 1e6,
        'ticket ms': sync,
        'incl. write-through ms': through,
        'later longest task ms': Math.max(...runs.map((r) => r.later_longest)),
        'target ms': TICKET_TARGET_MS[n],
        'noble list ms': noble,
        'openssl list ms': ssl,
        'ticket/openssl': sync / ssl,
      });

      const snapshot_bytes = await page.evaluate(() => window.__bench.snapshot_bytes());
      const ssl_snapshot = openssl_ms(snapshot_bytes);
      for (const mode of ['browser', 'desktop']) {
        const results = [];
        for (let i = 0; i < 3; i++) results.push(await page.evaluate((m) => window.__bench.mirror(m), mode));
        const block = median(results.map((r) => r.max_gap));
        mirrors.push({
          transactions: n,
          mode,
          'snapshot MB': snapshot_bytes / 1e6,
          'longest block ms': block,
          'target ms': MIRROR_TARGET_MS,
          'save total ms': median(results.map((r) => r.total)),
          'openssl ms': ssl_snapshot,
          'block/openssl': block / ssl_snapshot,
        });
      }
    }
    print_table(`A ticket's store work (next_ticket_number + add_transaction + one subscriber reading the list), median of ${REPEATS}`, tickets);
    print_table(`Mirror save with ${LOCAL_BACKUPS} local backups: longest main-thread block (desktop: host call stubbed in the page)`, mirrors);
    console.log(`load average after: ${loadavg().map((l) => l.toFixed(2)).join(' ')}`);
  } finally {
    await browser.close();
    await server.close();
  }
}
