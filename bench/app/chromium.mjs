// Browser mode as an operator has it: the built executable serving the interface
// (`qorv-entry --serve`) and Debian's Chromium on a profile folder of our choosing.
import { spawn } from 'node:child_process';
import { cp, mkdtemp, readFile, rm } from 'node:fs/promises';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { REPO_ROOT, import_web_package } from '../support.mjs';
import { LOCAL_DB, MIRROR_DB } from './seed.mjs';

export const EXECUTABLE = process.env.QORV_ENTRY_EXE ?? join(REPO_ROOT, 'build', 'qorv-entry');
const PROBE = readFile(new URL('./probe.js', import.meta.url), 'utf8');
const CHROMIUM_ARGS = ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'];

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

/** `qorv-entry --serve` on a free port; profiles keep their data per port, so one server serves a whole run. */
export async function start_server() {
  const port = await free_port();
  const child = spawn(EXECUTABLE, ['--serve', '--port', String(port)], { stdio: ['ignore', 'pipe', 'pipe'] });
  const base_url = `http://127.0.0.1:${port}`;
  for (let i = 0; i < 200; i++) {
    if (child.exitCode !== null) throw new Error(`qorv-entry --serve exited with ${child.exitCode}`);
    try {
      if ((await fetch(`${base_url}/`)).ok) break;
    } catch {
      // not listening yet
    }
    await new Promise((r) => setTimeout(r, 50));
  }
  return {
    base_url,
    stop: () =>
      new Promise((done) => {
        if (child.exitCode !== null) return done();
        child.once('exit', () => done());
        child.kill('SIGTERM');
      }),
  };
}

/** Chromium on `profile`, with the probe installed in every page before the page's own scripts. */
export async function open_browser(profile) {
  const mod = await import_web_package('playwright-core');
  const chromium = mod.chromium ?? mod.default.chromium;
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.QORV_CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    acceptDownloads: true,
    viewport: { width: 1280, height: 800 },
    args: CHROMIUM_ARGS,
  });
  // Headless Chromium has no print dialog, and its print call from the ticket frame now and then
  // stops the page painting for a second or for good, which no operator meets: in the frames the
  // print call does nothing. Everything up to it (document, frame, the call's timing) still runs.
  await context.addInitScript(() => {
    if (window !== window.top) window.print = () => {};
  });
  await context.addInitScript({ content: await PROBE });
  const page = context.pages()[0] ?? (await context.newPage());
  page.on('pageerror', (e) => console.error('[page error]', e.message));
  page.on('console', (m) => m.type() === 'error' && console.error('[page console]', m.text()));
  return { context, page, close: () => context.close().catch(() => undefined) };
}

export const new_profile_dir = () => mkdtemp(join(tmpdir(), 'qorv-bench-profile-'));
export const copy_profile = async (from) => {
  const to = await new_profile_dir();
  await cp(from, to, { recursive: true });
  return to;
};
export const remove_dir = (dir) => rm(dir, { recursive: true, force: true });

/**
 * Puts `entries` into the app's local store of a profile that has never opened the app, and the
 * browser mirror of the same entries, from a blank page of the app's origin (so the app itself
 * runs no code while the store is written).
 */
export async function seed_profile(profile, base_url, entries) {
  const { context, page, close } = await open_browser(profile);
  try {
    await context.route(`${base_url}/__seed`, (route) => route.fulfill({ contentType: 'text/html', body: '<!doctype html><title>seed</title>' }));
    await page.goto(`${base_url}/__seed`);
    // `batch` null: the mirror, the snapshot of every entry put so far, joined here, never sent whole.
    const put = (db, store, batch) =>
      page.evaluate(
        ([db_name, store_name, items, mirror_key, keys_key]) =>
          new Promise((resolve, reject) => {
            window.__seeded ??= [];
            const open = indexedDB.open(db_name, 1);
            open.onupgradeneeded = () => open.result.createObjectStore(store_name);
            open.onerror = () => reject(open.error);
            open.onsuccess = () => {
              const tx = open.result.transaction(store_name, 'readwrite');
              if (items) {
                for (const [k, v] of items) tx.objectStore(store_name).put(v, k);
                window.__seeded.push(...items);
              } else {
                const snapshot = {};
                for (const [k, v] of window.__seeded) if (k.startsWith('zq') && v !== '') snapshot[k] = v;
                tx.objectStore(store_name).put(JSON.stringify(snapshot), mirror_key);
                // As the app writes it: the snapshot's keys beside it.
                tx.objectStore(store_name).put(JSON.stringify(Object.keys(snapshot)), keys_key);
              }
              tx.oncomplete = () => {
                open.result.close();
                resolve();
              };
              tx.onerror = () => reject(tx.error);
            };
          }),
        [db, store, batch, MIRROR_DB.key, MIRROR_DB.keys_key],
      );
    let batch = [];
    let chars = 0;
    for (const [key, value] of entries) {
      batch.push([key, value]);
      chars += value.length;
      if (chars > 16e6) {
        await put(LOCAL_DB.name, LOCAL_DB.store, batch);
        batch = [];
        chars = 0;
      }
    }
    if (batch.length) await put(LOCAL_DB.name, LOCAL_DB.store, batch);
    await put(MIRROR_DB.name, MIRROR_DB.store, null);
  } finally {
    await close();
  }
}
