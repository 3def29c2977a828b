// The bulk cipher off the page's thread (Chromium, production bundle, in a worker): the platform's
// AES-CBC (WebCrypto) and the synchronous implementation, each from plain bytes to the stored Base64
// text and back, beside `openssl enc -aes-256-cbc -md md5 -a -A` on the same bytes in the same run.
import { execFileSync } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { writeFileSync } from 'node:fs';
import { cpus, loadavg } from 'node:os';
import { join } from 'node:path';
import { build_bench_page, launch_chromium, median, print_table, serve_folder } from './support.mjs';

const MB = 1e6;
const BYTES = 32 * 1024 * 1024;
const REPEATS = 3;
const TARGET_RATIO = 1 / 3;
const PASSPHRASE = 'bench passphrase';

function openssl_ms(file, mode) {
  const runs = [];
  for (let i = 0; i < REPEATS; i++) {
    const t0 = performance.now();
    execFileSync('openssl', ['enc', mode, '-aes-256-cbc', '-md', 'md5', '-a', '-A', '-pass', 'env:QORV_BENCH_PASS', '-in', file.in, '-out', file.out], {
      env: { ...process.env, QORV_BENCH_PASS: PASSPHRASE },
      stdio: ['ignore', 'ignore', 'ignore'],
    });
    runs.push(performance.now() - t0);
  }
  return median(runs);
}

export async function run() {
  const dir = await build_bench_page('cipher');
  const plain = join(dir, 'data.bin');
  const sealed = join(dir, 'data.b64');
  writeFileSync(plain, randomBytes(BYTES));
  const server = await serve_folder(dir);
  const browser = await launch_chromium();
  const { page } = browser;
  page.on('pageerror', (e) => console.error('[bench page]', e.message));
  try {
    await page.goto(server.url);
    await page.waitForFunction(() => document.title === 'ready');
    const results = {};
    for (const [name, native] of [['WebCrypto AES-CBC', true], ['synchronous (noble)', false]]) {
      await page.evaluate(([n, p]) => window.__bench.run(n, p), [native, PASSPHRASE]);
      const runs = [];
      for (let i = 0; i < REPEATS; i++) runs.push(await page.evaluate(([n, p]) => window.__bench.run(n, p), [native, PASSPHRASE]));
      if (!runs.every((r) => r.same)) throw new Error(`${name}: decrypting did not give the bytes back`);
      results[name] = { encrypt: median(runs.map((r) => r.encrypt_ms)), decrypt: median(runs.map((r) => r.decrypt_ms)) };
    }
    const ssl = { encrypt: openssl_ms({ in: plain, out: sealed }, '-e'), decrypt: openssl_ms({ in: sealed, out: '/dev/null' }, '-d') };
    const rows = [];
    for (const way of ['encrypt', 'decrypt']) {
      const ssl_rate = BYTES / MB / (ssl[way] / 1000);
      for (const [name, ms] of Object.entries(results)) {
        const rate = BYTES / MB / (ms[way] / 1000);
        rows.push({ way, implementation: name, 'MB/s': rate, 'openssl MB/s': ssl_rate, 'of openssl': rate / ssl_rate, target: TARGET_RATIO });
      }
    }
    console.log(`load average: ${loadavg().map((l) => l.toFixed(2)).join(' ')} on ${cpus().length} cores (figures scale with it)`);
    print_table(`Bulk cipher in a worker, ${BYTES / MB} MB to and from the stored text, median of ${REPEATS} (the store uses WebCrypto where the platform has it)`, rows);
  } finally {
    await browser.close();
    await server.close();
  }
}
