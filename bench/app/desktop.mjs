// The real desktop window: a copy of the built executable in a temporary folder with its own
// HOME/XDG folders, its own Xvfb display, driven through WebKitWebDriver.
import { execFile, spawn } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, watch } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { promisify } from 'node:util';
import { WEB_ROOT, build_settings } from '../support.mjs';
import { EXECUTABLE } from './chromium.mjs';

const run = promisify(execFile);
const PROBE = readFileSync(new URL('./probe.js', import.meta.url), 'utf8');

/** A folder holding the executable (paths.json accepted, so no chooser) and a home of its own. */
export async function make_desktop_root() {
  const root = mkdtempSync(join(tmpdir(), 'qorv-bench-desktop-'));
  const exe_dir = join(root, 'app');
  const home = join(root, 'home');
  const data_home = join(home, '.local/share');
  for (const dir of [exe_dir, data_home, join(home, '.cache'), join(home, '.config'), join(home, 'Documents'), join(root, 'prints')]) mkdirSync(dir, { recursive: true });
  const exe = join(exe_dir, 'qorv-entry');
  copyFileSync(EXECUTABLE, exe);
  const env = {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: data_home,
    XDG_CACHE_HOME: join(home, '.cache'),
    XDG_CONFIG_HOME: join(home, '.config'),
    XDG_DOCUMENTS_DIR: join(home, 'Documents'),
    NO_AT_BRIDGE: '1',
    GTK_A11Y: 'none',
  };
  delete env.WAYLAND_DISPLAY;
  delete env.DBUS_SESSION_BUS_ADDRESS;
  const command = async (name) => JSON.parse((await run(exe, ['--command', name], { env })).stdout);
  await command('accept_default_paths');
  return {
    root,
    exe,
    env,
    prints: join(root, 'prints'),
    machine_id: await command('get_machine_id'),
    data_dir: await command('get_data_path'),
    webview_dir: join(data_home, build_settings().app_identifier, 'webview'),
    remove: () => rmSync(root, { recursive: true, force: true }),
  };
}

function start_xvfb() {
  return new Promise((ok, fail) => {
    const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1600x1000x24', '-nolisten', 'tcp'], { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
    let text = '';
    xvfb.once('error', fail);
    xvfb.stdio[3].on('data', (chunk) => {
      text += chunk.toString();
      if (text.includes('\n')) ok({ process: xvfb, display: `:${text.trim()}` });
    });
  });
}

function stop_process(child) {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((ok) => {
    const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
    child.once('exit', () => {
      clearTimeout(timer);
      ok();
    });
    child.kill('SIGTERM');
  });
}

async function free_port() {
  const { createServer } = await import('node:net');
  return new Promise((ok, fail) => {
    const server = createServer();
    server.once('error', fail);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => ok(port));
    });
  });
}

/** Every process below `pid` (not `pid` itself). */
function descendants(pid) {
  const children = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(name));
    } catch {
      // gone meanwhile
    }
  }
  const out = [];
  const stack = [...(children.get(pid) ?? [])];
  while (stack.length) {
    const p = stack.pop();
    out.push(p);
    stack.push(...(children.get(p) ?? []));
  }
  return out;
}

/** PSS in MB summed over the processes below `pid`, with each process's share. */
export function pss_below(pid) {
  let total = 0;
  const parts = [];
  for (const p of descendants(pid)) {
    try {
      const rollup = readFileSync(`/proc/${p}/smaps_rollup`, 'utf8');
      const kb = Number(/^Pss:\s+(\d+) kB/m.exec(rollup)?.[1] ?? 0);
      const name = readFileSync(`/proc/${p}/comm`, 'utf8').trim();
      total += kb / 1024;
      parts.push({ name, mb: kb / 1024 });
    } catch {
      // gone meanwhile, or not ours to read
    }
  }
  return { total, parts };
}

/**
 * Starts the window on the desktop root and installs the probe as soon as the page answers.
 * Also watches the database folder, so the mirror save's end can be seen from outside.
 */
export async function open_window(desktop) {
  const xvfb = await start_xvfb();
  const env = { ...desktop.env, DISPLAY: xvfb.display };
  const port = await free_port();
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], { env, stdio: 'ignore' });
  const db_events = [];
  const watcher = watch(desktop.data_dir, (_event, name) => db_events.push({ at: Date.now(), name: String(name) }));
  let browser;
  const stop = async () => {
    watcher.close();
    if (browser) await browser.deleteSession().catch(() => undefined);
    // The window must be gone before the next start: one copy per web-view data folder.
    for (let i = 0; i < 100 && descendants(driver.pid).length > 0; i++) await new Promise((r) => setTimeout(r, 100));
    await stop_process(driver);
    await stop_process(xvfb.process);
  };
  try {
    for (let i = 0; i < 100; i++) {
      try {
        if ((await fetch(`http://127.0.0.1:${port}/status`)).ok) break;
      } catch {
        // not listening yet
      }
      await new Promise((r) => setTimeout(r, 100));
    }
    // Its package exports only an ESM entry, which a require-style lookup cannot resolve.
    const { remote } = await import(pathToFileURL(join(WEB_ROOT, 'node_modules/webdriverio/build/node.js')).href);
    browser = await remote({
      hostname: '127.0.0.1',
      port,
      path: '/',
      logLevel: 'error',
      connectionRetryCount: 0,
      capabilities: {
        'wdio:enforceWebDriverClassic': true,
        'webkitgtk:browserOptions': { binary: desktop.exe, args: ['--automation', '--print-to', desktop.prints] },
      },
    });
    const early = await browser.execute(`${PROBE}; return { ready: window.__qb.usable !== null, at: performance.now() };`);
    const time_origin = await browser.execute(() => performance.timeOrigin);
    const d = {
      eval: (fn, arg) => browser.execute(fn, arg),
      click: async (css) => {
        const el = await browser.$(css);
        await el.waitForClickable({ timeout: 60_000 });
        await el.click();
      },
      fill: async (css, text) => {
        const el = await browser.$(css);
        await el.waitForDisplayed({ timeout: 60_000 });
        await el.setValue(text);
      },
      start_gap_probe: true,
    };
    return {
      d,
      browser,
      probe_late: early.ready,
      probe_at: early.at,
      /** Page times at which the database file was replaced. */
      db_replaced: () => db_events.filter((e) => e.name === 'gatewise-data.enc').map((e) => e.at - time_origin),
      pss: () => pss_below(driver.pid),
      stop,
    };
  } catch (error) {
    await stop();
    throw error;
  }
}
