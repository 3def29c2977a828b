// One running copy over one store: a second start brings the running window to the front and ends,
// so two windows can never issue tickets side by side.
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { invoke, repoRoot, startDesktop, waitFor, type Desktop } from './desktop';

const productName = (JSON.parse(readFileSync(join(repoRoot, 'build-settings.json'), 'utf8')) as { product_name: string }).product_name;
let desktop: Desktop;

beforeAll(async () => {
  desktop = await startDesktop();
});

afterAll(async () => {
  await desktop?.stop();
});

function startAgain(): Promise<{ status: number | null; stderr: string }> {
  return new Promise((ok, fail) => {
    const child = spawn(join(desktop.exeDir, 'qorv-entry'), [], { env: desktop.env, stdio: ['ignore', 'ignore', 'pipe'] });
    let stderr = '';
    child.stderr.on('data', (chunk: Buffer) => (stderr += chunk.toString()));
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      fail(new Error(`the second start did not end: ${stderr}`));
    }, 30_000);
    child.once('exit', (status) => {
      clearTimeout(timer);
      ok({ status, stderr });
    });
  });
}

const visibleWindows = async () =>
  (await desktop.xdotool('search', '--onlyvisible', '--name', `^${productName}$`).catch(() => '')).split('\n').filter(Boolean);

it('a second start brings the running window to the front and ends', async () => {
  const { browser } = desktop;
  await waitFor('start page', async () => (await browser.getUrl()).startsWith('app://localhost/'));
  const window = await waitFor('the window', async () => {
    const shown = await visibleWindows();
    return shown.length === 1 && shown[0];
  });

  // Hidden as if minimised, then asked for again, as a double-click on the launcher does.
  await desktop.xdotool('windowunmap', window);
  await waitFor('the window hidden', async () => (await visibleWindows()).length === 0);
  for (let i = 0; i < 2; i++) {
    const second = await startAgain();
    expect(second.status).toBe(0);
    expect(second.stderr).toMatch(/already running; its window was brought to the front/);
  }
  expect(await waitFor('the window shown again', async () => {
    const shown = await visibleWindows();
    return shown.length > 0 && shown;
  })).toEqual([window]);
  expect((await desktop.xdotool('getwindowfocus')).trim()).toBe(window);

  // The first copy is still the one serving the page.
  expect(await invoke(browser, 'paths_configured')).toEqual({ ok: true, value: false });
});

it('after the running copy is killed, the next start opens its own window', async () => {
  const [window = ''] = await visibleWindows();
  const pid = Number((await desktop.xdotool('getwindowpid', window)).trim());
  expect(pid).toBeGreaterThan(0);
  process.kill(pid, 'SIGKILL');
  await waitFor('the killed window gone', async () => (await visibleWindows()).length === 0);

  const next = spawn(join(desktop.exeDir, 'qorv-entry'), [], { env: desktop.env, stdio: 'ignore' });
  try {
    const own = await waitFor('the new window', async () => {
      const shown = await visibleWindows();
      return shown.length === 1 && shown[0];
    });
    expect(Number((await desktop.xdotool('getwindowpid', own)).trim())).toBe(next.pid);
    // And it is the one copy now: a further start only raises it.
    expect((await startAgain()).status).toBe(0);
    expect(await visibleWindows()).toEqual([own]);
  } finally {
    next.kill('SIGKILL');
  }
});
