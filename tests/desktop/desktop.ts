// Starts the real application window for a test: its own Xvfb display, WebKitWebDriver, and a copy of the
// executable in a temporary folder with temporary HOME/XDG folders, so paths.json and data land there.
import { spawn, execFile, type ChildProcess } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { promisify } from 'node:util';
import { afterAll, beforeAll } from 'vitest';
import { remote } from 'webdriverio';

export const repoRoot = resolve(import.meta.dirname, '../..');
export const builtExe = process.env.QORV_ENTRY_EXE ?? join(repoRoot, 'build/qorv-entry');

export type Browser = Awaited<ReturnType<typeof remote>>;

export interface Desktop {
  browser: Browser;
  root: string;     // temporary folder holding everything below
  exeDir: string;   // where the copied executable (and paths.json) live
  dataHome: string; // XDG_DATA_HOME
  env: NodeJS.ProcessEnv;
  printDir?: string; // --print-to folder, when asked for
  xdotool(...args: string[]): Promise<string>;
  stop(): Promise<void>;
}

export function freePort(): Promise<number> {
  return new Promise((ok, fail) => {
    const server = createServer();
    server.once('error', fail);
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      server.close(() => (typeof address === 'object' && address ? ok(address.port) : fail(new Error('no port'))));
    });
  });
}

export function startXvfb(): Promise<{ process: ChildProcess; display: string }> {
  return new Promise((ok, fail) => {
    const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1600x1000x24', '-nolisten', 'tcp'], {
      stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
    });
    let text = '';
    xvfb.once('error', fail);
    xvfb.once('exit', (code) => fail(new Error(`Xvfb exited with ${code}`)));
    xvfb.stdio[3]!.on('data', (chunk: Buffer) => {
      text += chunk.toString();
      if (text.includes('\n')) ok({ process: xvfb, display: `:${text.trim()}` });
    });
  });
}

export async function waitForDriver(port: number, driver: ChildProcess): Promise<void> {
  for (let i = 0; i < 100; i++) {
    if (driver.exitCode !== null) throw new Error(`WebKitWebDriver exited with ${driver.exitCode}`);
    try {
      const response = await fetch(`http://127.0.0.1:${port}/status`);
      if (response.ok) return;
    } catch {
      // not listening yet
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error('WebKitWebDriver did not start');
}

export function stopProcess(child: ChildProcess): Promise<void> {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((ok) => {
    const timer = setTimeout(() => child.kill('SIGKILL'), 3000);
    child.once('exit', () => {
      clearTimeout(timer);
      ok();
    });
    child.kill('SIGTERM');
  });
}

/**
 * SIGKILLs every process started with this HOME and returns their pids. WebKit's helper processes and the
 * session helpers D-Bus autolaunch starts leave the window's process group by design, and outlive a killed
 * window for a moment, still writing into HOME; the HOME they were started with tells them apart.
 */
export function killHome(home: string): number[] {
  const mark = `HOME=${home}`;
  const killed: number[] = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      if (readFileSync(`/proc/${name}/environ`, 'utf8').split('\0').includes(mark)) {
        process.kill(Number(name), 'SIGKILL');
        killed.push(Number(name));
      }
    } catch {
      // gone meanwhile, or not ours to read
    }
  }
  return killed;
}

/** Ends whatever still runs with this HOME, then removes `root`, which holds it. */
export async function removeSite(root: string, home: string): Promise<void> {
  const end = Date.now() + 5000;
  while (killHome(home).length > 0 && Date.now() < end) await new Promise((r) => setTimeout(r, 50));
  rmSync(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
}

export async function startDesktop(
  options: { printTo?: boolean; seed?: (exeDir: string) => void; env?: NodeJS.ProcessEnv } = {},
): Promise<Desktop> {
  const root = mkdtempSync(join(tmpdir(), 'qorv-desktop-'));
  const exeDir = join(root, 'app');
  const home = join(root, 'home');
  const dataHome = join(home, '.local/share');
  for (const dir of [exeDir, dataHome, join(home, '.cache'), join(home, '.config'), join(home, 'Documents')])
    mkdirSync(dir, { recursive: true });
  const exe = join(exeDir, 'qorv-entry');
  const printDir = options.printTo ? join(root, 'prints') : undefined;
  copyFileSync(builtExe, exe);
  options.seed?.(exeDir);

  const xvfb = await startXvfb();
  const env: NodeJS.ProcessEnv = {
    ...process.env,
    DISPLAY: xvfb.display,
    HOME: home,
    XDG_DATA_HOME: dataHome,
    XDG_CACHE_HOME: join(home, '.cache'),
    XDG_CONFIG_HOME: join(home, '.config'),
    XDG_DOCUMENTS_DIR: join(home, 'Documents'),
    NO_AT_BRIDGE: '1',
    GTK_A11Y: 'none',
    ...options.env,
  };
  delete env.WAYLAND_DISPLAY;
  delete env.DBUS_SESSION_BUS_ADDRESS;

  const port = await freePort();
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], { env, stdio: 'ignore' });
  let browser: Browser | undefined;
  const stop = async () => {
    if (browser) await browser.deleteSession().catch(() => undefined);
    await stopProcess(driver);
    await stopProcess(xvfb.process);
    await removeSite(root, home);
  };
  try {
    await waitForDriver(port, driver);
    browser = await remote({
      hostname: '127.0.0.1',
      port,
      path: '/',
      logLevel: 'error',
      connectionRetryCount: 0,
      capabilities: {
        'wdio:enforceWebDriverClassic': true,
        'webkitgtk:browserOptions': { binary: exe, args: ['--automation', ...(printDir ? ['--print-to', printDir] : [])] },
      } as WebdriverIO.Capabilities,
    });
  } catch (error) {
    await stop();
    throw error;
  }
  const run = promisify(execFile);
  const xdotool = async (...args: string[]) => (await run('xdotool', args, { env })).stdout;
  return { browser, root, exeDir, dataHome, env, printDir, xdotool, stop };
}

/**
 * Calls the host bridge from the page; answers {ok, value} or {ok: false, message} with the rejection's message.
 * (A result object with an "error" key would be taken for a WebDriver error.)
 */
export async function invoke(
  browser: Browser,
  name: string,
  args?: unknown,
): Promise<{ ok: boolean; value?: unknown; message?: string; isError?: boolean }> {
  return browser.execute(
    (n: string, a: unknown) =>
      (window as unknown as { qorvHost: { invoke(n: string, a: unknown): Promise<unknown> } }).qorvHost
        .invoke(n, a)
        .then(
          (value) => ({ ok: true, value }),
          (e: unknown) => ({ ok: false, message: (e as Error).message, isError: e instanceof Error }),
        ),
    name,
    args,
  );
}

export async function waitFor<T>(what: string, probe: () => Promise<T | undefined | null | false>, ms = 20_000): Promise<T> {
  const end = Date.now() + ms;
  for (;;) {
    const value = await probe().catch(() => undefined);
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 200));
  }
}

/** Answers the first start's storage question with the default folders and waits for it to go. */
export async function chooseDefaultFolders(browser: Browser): Promise<void> {
  const useDefaults = browser.$('//div[@role="dialog"]//button[contains(., "Use Defaults")]');
  await useDefaults.waitForClickable({ timeout: 60_000 });
  await useDefaults.click();
  // Start-up work follows the answer at once; on a busy machine the dialog takes a while to go.
  await useDefaults.waitForExist({ reverse: true, timeout: 60_000 });
}

/** One window for all the tests of a file, started before them and stopped after: `desktop().browser`. */
export function desktopPerFile(options: Parameters<typeof startDesktop>[0] = {}): () => Desktop {
  let desktop: Desktop | undefined;
  beforeAll(async () => {
    desktop = await startDesktop(options);
  });
  afterAll(async () => {
    await desktop?.stop();
  });
  return () => desktop!;
}
